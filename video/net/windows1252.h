#pragma once
// Texts travel on the command channel in Windows-1252, one byte per character, as the
// programs on the other side expect; inside the programs they are UTF-8.
//
// Thread: any.

#include <string>
#include <string_view>

namespace video {

// Characters that Windows-1252 cannot hold become '?', as do bytes that are not UTF-8.
std::string ToWindows1252(std::string_view utf8);
// Every byte maps to one character; the five bytes that Windows-1252 leaves undefined map to
// the control characters of the same number, so the conversion never loses a byte.
std::string FromWindows1252(std::string_view bytes);

}  // namespace video
