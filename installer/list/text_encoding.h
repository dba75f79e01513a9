#pragma once
// Text files written on other systems (setup lists, licence texts) arrive either as UTF-8 or
// in the old single-byte code page; inside the installer everything is UTF-8.
//
// Plain functions; any thread.

#include <string>
#include <string_view>

namespace kestrin {

bool IsValidUtf8(std::string_view bytes);
// Windows-1252 bytes to UTF-8. The five unassigned bytes keep their own code point.
std::string Windows1252ToUtf8(std::string_view bytes);
// The bytes as UTF-8 when they are valid UTF-8 (a leading byte-order mark dropped), else read
// as Windows-1252.
std::string DecodeText(std::string_view bytes);

}  // namespace kestrin
