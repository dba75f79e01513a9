#include "steps/path_label.h"

namespace kestrin {

namespace {

// Characters, not bytes: a UTF-8 sequence is cut whole.
void DropLastCharacter(std::string& text) {
  while (!text.empty()) {
    const unsigned char c = static_cast<unsigned char>(text.back());
    text.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}

}  // namespace

bool FitsDesignLabel(const std::string& text) {
  size_t characters = 0;
  for (unsigned char c : text)
    if ((c & 0xC0) != 0x80) ++characters;
  return characters * 7 <= 4095 / 15;
}

std::string ShortenPathForLabel(const std::string& caption, const std::string& path,
                                const std::function<bool(const std::string&)>& fits) {
  const auto& measure = fits ? fits : std::function<bool(const std::string&)>(FitsDesignLabel);
  const size_t slash = path.rfind('/');
  std::string dir = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  std::string text = path;
  while (!measure(text)) {
    if (!dir.empty()) {
      DropLastCharacter(dir);
      text = dir + ".../" + name;
    } else if (!name.empty()) {
      DropLastCharacter(name);
      text = name + "...";
    } else {
      text = path;  // nothing left to cut: shown as it is
      break;
    }
  }
  return caption + "\n" + text;
}

}  // namespace kestrin
