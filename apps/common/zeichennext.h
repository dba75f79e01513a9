#pragma once
// The tokenizer of the command texts and the codec report.
//
// Thread: any (a plain function).

#include <string>
#include <string_view>

namespace apps {

// Returns the part of `text` before the first `separator` and leaves in `text` what follows
// that separator. Without a separator it returns all of `text` and leaves it empty.
std::string zeichennext(std::string& text, std::string_view separator);

}  // namespace apps
