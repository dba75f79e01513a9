/*
 * Converts between UTF-8 text and wire bytes; only the reading direction cuts at a zero byte.
 */
#include "net/command_wire.h"

#include <cstring>

#include "net/windows1252.h"

namespace video {

std::string TextFromWire(const char* bytes, size_t size) {
  if (size == 0) return {};
  const void* zero = std::memchr(bytes, 0, size);
  // The four bytes A, B, 0, C give n = 2; without a zero, n is size.
  const size_t n = zero ? size_t(static_cast<const char*>(zero) - bytes) : size;
  return FromWindows1252({bytes, n});
}

std::string TextToWire(const std::string& text) {
  return ToWindows1252(text);
}

}  // namespace video
