#include "common/zeichennext.h"

namespace apps {

std::string zeichennext(std::string& text, std::string_view separator) {
  // An empty separator would match at 0 and consume nothing, so it counts as not found.
  const auto at = separator.empty() ? std::string::npos : text.find(separator);
  if (at == std::string::npos) {
    std::string all = std::move(text);
    text.clear();
    return all;
  }
  std::string before = text.substr(0, at);
  text.erase(0, at + separator.size());
  return before;
}

}  // namespace apps
