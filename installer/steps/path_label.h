#pragma once
// The status labels of the run page: a caption and, on the next line, a path shortened until
// it fits the label, first by cutting the directory part (".../" stands for what is cut), then
// the name ("..." at its end).
//
// Plain functions; any thread.

#include <functional>
#include <string>

namespace kestrin {

// `fits` says whether a line of text fits the label with the window's font.
std::string ShortenPathForLabel(const std::string& caption, const std::string& path,
                                const std::function<bool(const std::string&)>& fits);

// A stand-in measure where no window measures: the label is 4095 twips (273 pixels) wide
// and a character of the design font is about 7 pixels.
bool FitsDesignLabel(const std::string& text);

}  // namespace kestrin
