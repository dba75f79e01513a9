// A command arrives from any machine: whatever one read of at most 2000 bytes returns is
// turned into the text the handler sees. The text must carry every byte before the first
// zero and go back to exactly those bytes; and any text a program answers with must become
// wire bytes no longer than itself.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "net/command_wire.h"
#include "net/windows1252.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const char* bytes = reinterpret_cast<const char*>(data);
  const size_t read = std::min<size_t>(size, video::kCommandReadSize);
  // The listener's buffer holds one more byte for the terminating zero.
  std::string buffer(bytes, read);
  buffer.push_back('\0');
  const std::string text = video::TextFromWire(buffer.data(), read);
  const size_t until_zero = std::strlen(buffer.c_str());
  if (video::TextToWire(text) != std::string(bytes, until_zero)) __builtin_trap();
  if (text.size() > 3 * until_zero) __builtin_trap();

  // The same bytes as a program's own (UTF-8 or not) answer text.
  const std::string wire = video::ToWindows1252(std::string_view(bytes, size));
  if (wire.size() > size) __builtin_trap();
  // Zero bytes stay zero bytes, and no character becomes one.
  if (std::count(wire.begin(), wire.end(), '\0') != std::count(data, data + size, 0))
    __builtin_trap();
  return 0;
}
