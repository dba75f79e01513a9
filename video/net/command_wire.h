#pragma once
// One command or answer as it crosses the command channel: Windows-1252 bytes without
// terminator or length, read in one call of at most kCommandReadSize bytes. Everything up to
// the first zero byte is the text.
//
// Thread: any.

#include <cstddef>
#include <string>

namespace video {

inline constexpr int kCommandReadSize = 2000;

// The text of bytes read from the channel (outside input), as UTF-8.
std::string TextFromWire(const char* bytes, size_t size);
// The bytes that carry a text.
std::string TextToWire(const std::string& text);

}  // namespace video
