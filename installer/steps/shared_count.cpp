#include "steps/shared_count.h"

#include <filesystem>
#include <system_error>

#include "list/file_line.h"
#include "steps/file_registrar.h"
#include "steps/key_pruning.h"
#include "steps/setup_session.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr char kRegistryError[] =
    "Fehler beim Aktualisieren der Registrierungsdatenbank von Windows";

}  // namespace

std::optional<uint32_t> CountOf(const reg::Value& value) {
  switch (value.type) {
    case reg::ValueType::kDword:
      return value.dword;
    case reg::ValueType::kBinary:
      if (value.binary.size() != 4) return std::nullopt;
      return static_cast<uint32_t>(value.binary[0]) | static_cast<uint32_t>(value.binary[1]) << 8 |
             static_cast<uint32_t>(value.binary[2]) << 16 |
             static_cast<uint32_t>(value.binary[3]) << 24;
    case reg::ValueType::kSz: {
      const int64_t n = LenientNumber(value.sz);
      if (n < 0) return 0;
      return n > int64_t{UINT32_MAX} ? UINT32_MAX : static_cast<uint32_t>(n);
    }
  }
  return std::nullopt;
}

std::string SharedCount::CountName(const std::string& path) const {
  std::error_code ec;
  fs::path p = s_.toolkit.GetLongPathName(path);
  if (p.is_relative()) p = fs::absolute(p, ec);
  const fs::path canonical = fs::weakly_canonical(p, ec);
  return (ec ? p.lexically_normal() : canonical).string();
}

void SharedCount::Increment(const std::string& path, bool existed_before) {
  const std::string name = CountName(path);
  try {
    s_.registry.Edit(reg::Hive::kLocalMachine, [&](reg::KeyNode& root) {
      reg::KeyNode& key = root.CreatePath(kSharedDllsKey);
      std::optional<uint32_t> count;
      if (const reg::Value* value = key.FindValue(name)) count = CountOf(*value);
      const uint32_t now = count ? *count : (existed_before ? 1 : 0);
      key.SetValue(name, reg::Value::Dword(now == UINT32_MAX ? now : now + 1));
    });
  } catch (const std::exception&) {
    s_.Ask(kRegistryError, s_.title, Buttons::kOk, Icon::kWarning);
  }
}

void SharedCount::Decrement(const std::string& path) {
  const std::string name = CountName(path);
  bool delete_file = false;
  try {
    s_.registry.Edit(reg::Hive::kLocalMachine, [&](reg::KeyNode& root) {
      delete_file = false;  // decided afresh if the edit runs again
      reg::KeyNode* key = root.FindPath(kSharedDllsKey);
      const reg::Value* value = key ? key->FindValue(name) : nullptr;
      const std::optional<uint32_t> count = value ? CountOf(*value) : std::nullopt;
      if (!count) {
        delete_file = true;
      } else if (*count <= 1) {
        delete_file = true;
        key->RemoveValue(name);
        PruneEmptyKeys(root, kSharedDllsKey);
      } else {
        key->SetValue(name, reg::Value::Dword(*count - 1));
      }
    });
  } catch (const std::exception&) {
    // A hive that cannot be read says nothing about other users of the file: it stays.
    return;
  }
  if (delete_file) {
    s_.journal.RemoveFile(path);  // a file already gone is passed over
    FileRegistrar::RemoveFontLink(s_.journal, path);
  }
}

}  // namespace kestrin
