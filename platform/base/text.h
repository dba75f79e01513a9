#pragma once
// Text helpers for ASCII-keyed formats (setup lists, answer files, registry scripts,
// addresses). They never look at bytes above 0x7F, so UTF-8 and Windows-1252 text passes
// through unchanged.
//
// Plain functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace base {

// Spaces, tabs, line ends, vertical tabs and form feeds: what the kit's formats count as blank.
inline constexpr std::string_view kBlanks = " \t\r\n\v\f";

// `text` without the characters of `blanks` at either end.
std::string_view Trim(std::string_view text, std::string_view blanks = kBlanks);
std::string_view TrimEnd(std::string_view text, std::string_view blanks = kBlanks);

// The lines of `text`, split at "\n", "\r\n" or a lone "\r", without their line ends; a
// last line without a line end counts, an empty last piece after a final line end does not.
std::vector<std::string_view> SplitLines(std::string_view text);

// `text` with A-Z turned into a-z; every other byte as it was.
std::string ToLowerAscii(std::string_view text);
bool EqualsIgnoringAsciiCase(std::string_view a, std::string_view b);

}  // namespace base
