#include "registry/key_path.h"

#include "registry/registry.h"

namespace reg {

bool IsValidKeyName(std::string_view name) {
  if (name.empty() || name.size() > kMaxKeyNameLength) return false;
  // With a signed char, bytes from 0x80 up would be negative and fail the c < 0x20 test.
  for (unsigned char c : name)
    if (c == '\\' || c < 0x20 || c == 0x7f) return false;
  return true;
}

std::vector<std::string> SplitKeyPath(std::string_view path) {
  while (!path.empty() && path.front() == '\\') path.remove_prefix(1);
  while (!path.empty() && path.back() == '\\') path.remove_suffix(1);
  std::vector<std::string> parts;
  if (path.empty()) return parts;
  std::size_t start = 0;
  while (true) {
    std::size_t end = path.find('\\', start);
    std::string_view part = path.substr(start, end == std::string_view::npos ? end : end - start);
    if (!IsValidKeyName(part))
      throw RegistryError("invalid key path \"" + std::string(path) + "\"");
    // Tested before the append, so exactly kMaxKeyDepth parts pass and one more throws.
    if (parts.size() == static_cast<std::size_t>(kMaxKeyDepth))
      throw RegistryError("key path nested too deeply");
    parts.emplace_back(part);
    if (end == std::string_view::npos) break;
    start = end + 1;
  }
  return parts;
}

}  // namespace reg
