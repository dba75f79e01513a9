#include "toolkit/desktop_menu.h"

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <system_error>
#include <vector>

#include "base/hex_digit.h"
#include "base/text.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

fs::path XdgHome(const char* variable, const char* below_home) {
  if (const char* dir = std::getenv(variable); dir && *dir && dir[0] == '/') return dir;
  const char* home = std::getenv("HOME");
  return fs::path(home && *home ? home : "/tmp") / below_home;
}

// A name as a part of a desktop file id: letters and digits as they are, every other byte as
// "_" and two hex digits. The ids then hold only what desktop-file ids may hold, and "-"
// (which joins folder and caption) never stands inside a part.
std::optional<std::string> IdPart(const std::string& name) {
  if (name.empty()) return std::nullopt;
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    if ((c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9')) {
      out += c;
    } else {
      out += '_';
      out += base::HexChar(u >> 4);
      out += base::HexChar(u & 15);
    }
  }
  return out;
}

// The beginning of the file names of a folder's entries.
std::optional<std::string> EntryStem(const std::string& folder) {
  const auto part = IdPart(folder);
  if (!part) return std::nullopt;
  return std::string(DesktopMenu::kPrefix) + *part + "-";
}

// A string value of a desktop entry: backslash and control characters escaped, a leading
// blank kept.
std::string EntryValue(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '\\')
      out += "\\\\";
    else if (c == '\n')
      out += "\\n";
    else if (c == '\t')
      out += "\\t";
    else if (c == '\r')
      out += "\\r";
    else if (c == ' ' && i == 0)
      out += "\\s";
    else
      out += c;
  }
  return out;
}

// One word of an Exec line as the desktop entry format quotes it: reserved characters put the
// word in double quotes, inside which " ` $ \ take a backslash; "%" is doubled everywhere, as
// it would start a field code. EntryValue is applied to the whole line afterwards.
std::string ExecWord(const std::string& word) {
  std::string plain;
  for (char c : word) plain += c == '%' ? std::string("%%") : std::string(1, c);
  if (!word.empty() && word.find_first_of(" \t\n\"'\\><~|&;$*?#()`") == std::string::npos)
    return plain;
  std::string out = "\"";
  for (char c : plain) {
    if (c == '"' || c == '`' || c == '$' || c == '\\') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string XmlText(const std::string& text) {
  std::string out;
  for (const char c : text) {
    if (c == '&')
      out += "&amp;";
    else if (c == '<')
      out += "&lt;";
    else if (c == '>')
      out += "&gt;";
    else
      out += c;
  }
  return out;
}

// Writes the whole file or nothing: a temporary file beside it, renamed over it. The
// directory is made when missing.
bool WriteWholeFile(const fs::path& file, const std::string& text) {
  std::error_code ec;
  fs::create_directories(file.parent_path(), ec);
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      fs::remove(temp, ec);
      return false;
    }
  }
  fs::rename(temp, file, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

// The entries' file names of a folder, sorted.
std::vector<std::string> FolderEntries(const std::string& stem) {
  std::vector<std::string> names;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(DesktopMenu::ApplicationsDir(), ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with(stem) && name.ends_with(".desktop")) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A directory the kit writes into goes when it is left empty; one with the user's files stays.
void RemoveIfEmpty(const fs::path& dir) {
  std::error_code ec;
  if (fs::is_directory(dir, ec) && fs::is_empty(dir, ec)) fs::remove(dir, ec);
}

}  // namespace

fs::path DesktopMenu::ApplicationsDir() {
  return XdgHome("XDG_DATA_HOME", ".local/share") / "applications";
}

fs::path DesktopMenu::DirectoryEntriesDir() {
  return XdgHome("XDG_DATA_HOME", ".local/share") / "desktop-directories";
}

fs::path DesktopMenu::MergedMenusDir() {
  return XdgHome("XDG_CONFIG_HOME", ".config") / "menus" / "applications-merged";
}

std::optional<fs::path> DesktopMenu::EntryFile(const std::string& folder,
                                               const std::string& caption) {
  const auto stem = EntryStem(folder);
  const auto part = IdPart(caption);
  if (!stem || !part) return std::nullopt;
  return ApplicationsDir() / (*stem + *part + ".desktop");
}

std::optional<fs::path> DesktopMenu::DirectoryFile(const std::string& folder) {
  const auto part = IdPart(folder);
  if (!part) return std::nullopt;
  return DirectoryEntriesDir() / (kPrefix + *part + ".directory");
}

std::optional<fs::path> DesktopMenu::MergeFile(const std::string& folder) {
  const auto part = IdPart(folder);
  if (!part) return std::nullopt;
  return MergedMenusDir() / (kPrefix + *part + ".menu");
}

std::string DesktopMenu::DisplayName(const std::string& folder, const std::string& caption) {
  const bool named = caption.size() >= folder.size() &&
                     base::EqualsIgnoringAsciiCase(caption.substr(0, folder.size()), folder);
  return named ? caption : folder + " " + caption;
}

bool DesktopMenu::CreateFolder(const std::string& folder) {
  const auto directory = DirectoryFile(folder);
  if (!directory) return false;
  const std::string text = "[Desktop Entry]\nType=Directory\nName=" + EntryValue(folder) +
                           "\nComment=" + EntryValue("Programme von " + folder) + "\n";
  return WriteWholeFile(*directory, text) && WriteMergeFile(folder);
}

bool DesktopMenu::WriteMergeFile(const std::string& folder) {
  const auto merge = MergeFile(folder);
  const auto directory = DirectoryFile(folder);
  if (!merge || !directory) return false;
  std::string text =
      "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
      " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
      "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>" +
      XmlText(folder) + "</Name>\n    <Directory>" + XmlText(directory->filename().string()) +
      "</Directory>\n    <Include>\n";
  for (const std::string& name : FolderEntries(*EntryStem(folder)))
    text += "      <Filename>" + XmlText(name) + "</Filename>\n";
  text += "    </Include>\n  </Menu>\n</Menu>\n";
  // Unchanged, it stays untouched: a shortcut made anew leaves the menu as it was.
  std::ifstream in(*merge, std::ios::binary);
  if (in && std::string(std::istreambuf_iterator<char>(in), {}) == text) return true;
  return WriteWholeFile(*merge, text);
}

bool DesktopMenu::CreateLink(const std::string& folder, const std::string& caption,
                             const std::string& target, const std::string& arguments) {
  const auto file = EntryFile(folder, caption);
  if (!file || target.empty()) return false;
  const auto words = SplitCommandWords(arguments);
  if (!words) return false;  // an unterminated quote would start something else
  std::string exec = ExecWord(target);
  for (const auto& w : *words) exec += " " + ExecWord(w);
  const fs::path program = target;
  const std::string name = DisplayName(folder, caption);
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(name) +
                     "\nComment=" + EntryValue("Startet " + caption + " (" + folder + ")") +
                     "\nExec=" + EntryValue(exec) +
                     "\nPath=" + EntryValue(program.parent_path().string()) +
                     "\nTerminal=false\nCategories=AudioVideo;Video;\nStartupWMClass=" +
                     EntryValue(program.filename().string()) + "\n";
  // A program's icon is installed beside it under its name (sender.png beside sender).
  fs::path icon = program;
  icon.replace_extension(".png");
  std::error_code ec;
  if (fs::is_regular_file(icon, ec)) text += "Icon=" + EntryValue(icon.string()) + "\n";
  if (!WriteWholeFile(*file, text)) return false;
  const auto merge = MergeFile(folder);
  return !fs::exists(*merge, ec) || WriteMergeFile(folder);
}

bool DesktopMenu::RemoveLink(const std::string& folder, const std::string& caption) {
  const auto file = EntryFile(folder, caption);
  if (!file) return false;
  std::error_code ec;
  fs::remove(*file, ec);
  if (fs::exists(*file, ec)) return false;
  // The merge file keeps naming the entry: a missing file matches nothing in the menu, and a
  // shortcut made anew (an update) then leaves the menu's files as they were. The next
  // shortcut made or the folder's removal tidies it.
  RemoveIfEmpty(ApplicationsDir());
  return true;
}

bool DesktopMenu::LinkExists(const std::string& folder, const std::string& caption) {
  const auto file = EntryFile(folder, caption);
  std::error_code ec;
  return file && fs::exists(*file, ec);
}

bool DesktopMenu::RemoveFolder(const std::string& folder) {
  const auto stem = EntryStem(folder);
  if (!stem || !FolderEntries(*stem).empty()) return false;
  std::error_code ec;
  fs::remove(*MergeFile(folder), ec);
  fs::remove(*DirectoryFile(folder), ec);
  RemoveIfEmpty(MergedMenusDir());
  RemoveIfEmpty(MergedMenusDir().parent_path());
  RemoveIfEmpty(DirectoryEntriesDir());
  RemoveIfEmpty(ApplicationsDir());
  return !fs::exists(*MergeFile(folder), ec) && !fs::exists(*DirectoryFile(folder), ec);
}

}  // namespace kestrin
