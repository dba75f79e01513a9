#include "toolkit/system_toolkit.h"

#include <dlfcn.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <thread>

#include "steps/stop_request.h"
#include "sysroot/system_root.h"

extern char** environ;

namespace kestrin {

namespace fs = std::filesystem;

std::string NearestExistingDir(const std::string& dir) {
  fs::path p = dir.empty() ? fs::path("/") : fs::path(dir);
  if (p.is_relative()) p = fs::current_path() / p;
  std::error_code ec;
  while (!fs::is_directory(p, ec)) {
    if (!p.has_relative_path()) return p.root_path().string();
    p = p.parent_path();
  }
  return p.string();
}

FreeSpace SystemToolkit::DiskSpaceFree(const std::string& dir) {
  struct statvfs info {};
  const std::string at = NearestExistingDir(dir);
  if (statvfs(at.c_str(), &info) != 0) return {false, 0, std::strerror(errno)};
  return {true, static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize), {}};
}

std::optional<uint64_t> SystemToolkit::DriveOf(const std::string& dir) {
  struct stat st {};
  if (stat(NearestExistingDir(dir).c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

namespace {

pid_t Spawn(const std::vector<std::string>& argv, int* error = nullptr) {
  if (argv.empty()) {
    if (error) *error = ENOENT;
    return -1;
  }
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); rc != 0) {
    if (error) *error = rc;
    return -1;
  }
  return pid;
}

}  // namespace

bool SystemToolkit::RunAndWait(const std::string& command_line, int window_state,
                               std::string* error) {
  const auto words = SplitCommandWords(command_line);
  if (!words || words->empty()) {
    if (error) *error = "unvollständige Befehlszeile";
    return false;
  }
  int spawn_error = 0;
  const pid_t pid = Spawn(*words, &spawn_error);
  if (pid < 0) {
    if (error) *error = std::strerror(spawn_error);
    return false;
  }
  int status = 0;
  while (true) {
    const pid_t done = waitpid(pid, &status, pump_ ? WNOHANG : 0);
    if (done == pid) break;
    if (done < 0) {
      if (errno == EINTR && !StopRequested()) continue;
      break;  // a stop request ends the wait; the run is undone next
    }
    if (StopRequested()) break;
    pump_();
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return true;
}

bool SystemToolkit::StartProgram(const std::vector<std::string>& argv) {
  const pid_t pid = Spawn(argv);
  if (pid < 0) return false;
  // Reap the child in the background so it never lingers as a zombie.
  std::thread([pid] {
    int status = 0;
    waitpid(pid, &status, 0);
  }).detach();
  return true;
}

std::string TempDir() {
  std::string dir = "/tmp";
  if (const char* tmp = std::getenv("TMP"); tmp && *tmp)
    dir = tmp;
  else if (const char* temp = std::getenv("TEMP"); temp && *temp)
    dir = temp;
  if (dir.back() != '/') dir += '/';
  return dir;
}

std::string FindOnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  if (!path) return {};
  std::string list = path;
  size_t start = 0;
  while (start <= list.size()) {
    size_t end = list.find(':', start);
    if (end == std::string::npos) end = list.size();
    std::string candidate = list.substr(start, end - start);
    if (!candidate.empty()) {
      candidate += "/" + program;
      if (access(candidate.c_str(), X_OK) == 0) return candidate;
    }
    start = end + 1;
  }
  return {};
}

std::string SystemToolkit::DocumentViewer() {
  return FindOnPath("xdg-open");
}

namespace {

// Calls one of the library's registration entry points; -1 when it cannot be called.
long CallRegistrationEntry(const std::string& path, const char* entry) {
  void* library = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!library) return -1;
  using EntryFn = int32_t (*)();
  auto fn = reinterpret_cast<EntryFn>(dlsym(library, entry));
  const long result = fn ? fn() : -1;
  dlclose(library);
  return result;
}

}  // namespace

long SystemToolkit::SelfRegisterLibrary(const std::string& path) {
  return CallRegistrationEntry(path, "DllRegisterServer");
}

long SystemToolkit::SelfUnregisterLibrary(const std::string& path) {
  return CallRegistrationEntry(path, "DllUnregisterServer");
}

namespace {

// A menu name as one file name: "/" cannot stand in it, and "", "." and ".." would name
// another directory than a folder of the program menu.
std::optional<std::string> MenuFileName(const std::string& name) {
  if (name.empty() || name == "." || name == "..") return std::nullopt;
  std::string out = name;
  for (char& c : out)
    if (c == '/') c = '-';
  return out;
}

std::optional<fs::path> FolderDir(const std::string& folder) {
  const auto name = MenuFileName(folder);
  if (!name) return std::nullopt;
  return sysroot::SystemRoot::ProgramMenuDir() / *name;
}

// A shortcut is a desktop entry whose file name is made from its caption, so it is found again
// by folder and caption.
std::optional<fs::path> LinkFile(const std::string& folder, const std::string& caption) {
  const auto dir = FolderDir(folder);
  const auto name = MenuFileName(caption);
  if (!dir || !name) return std::nullopt;
  return *dir / (*name + ".desktop");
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

// Writes the whole file or nothing: a temporary file beside it, renamed over it.
bool WriteWholeFile(const fs::path& file, const std::string& text) {
  const fs::path temp = file.string() + ".tmp";
  {
    std::ofstream out(temp, std::ios::binary | std::ios::trunc);
    out << text;
    out.flush();
    if (!out) {
      std::error_code ec;
      fs::remove(temp, ec);
      return false;
    }
  }
  std::error_code ec;
  fs::rename(temp, file, ec);
  if (ec) fs::remove(temp, ec);
  return !ec;
}

}  // namespace

std::vector<std::string> SystemToolkit::ShellDirs() {
  return {sysroot::SystemRoot::ProgramMenuDir().string()};
}

bool SystemToolkit::CreateShellFolder(const std::string& folder) {
  const auto dir = FolderDir(folder);
  if (!dir) return false;
  std::error_code ec;
  fs::create_directories(*dir, ec);
  return fs::is_directory(*dir, ec);
}

bool SystemToolkit::CreateShellLink(const std::string& folder, const std::string& caption,
                                    const std::string& target, const std::string& arguments) {
  const auto file = LinkFile(folder, caption);
  if (!file || target.empty() || !CreateShellFolder(folder)) return false;
  const auto words = SplitCommandWords(arguments);
  if (!words) return false;  // an unterminated quote would start something else
  std::string exec = ExecWord(target);
  for (const auto& w : *words) exec += " " + ExecWord(w);
  std::string text = "[Desktop Entry]\nType=Application\nName=" + EntryValue(caption) +
                     "\nExec=" + EntryValue(exec) +
                     "\nPath=" + EntryValue(fs::path(target).parent_path().string()) + "\n";
  // A program's icon is installed beside it under its name (sender.png beside sender).
  fs::path icon = target;
  icon.replace_extension(".png");
  std::error_code ec;
  if (fs::is_regular_file(icon, ec)) text += "Icon=" + EntryValue(icon.string()) + "\n";
  return WriteWholeFile(*file, text);
}

bool SystemToolkit::RemoveShellLink(const std::string& folder, const std::string& caption) {
  const auto file = LinkFile(folder, caption);
  if (!file) return false;
  std::error_code ec;
  fs::remove(*file, ec);
  return !fs::exists(*file, ec);
}

bool SystemToolkit::ShellLinkExists(const std::string& folder, const std::string& caption) {
  const auto file = LinkFile(folder, caption);
  std::error_code ec;
  return file && fs::exists(*file, ec);
}

bool SystemToolkit::RemoveShellFolder(const std::string& folder) {
  const auto dir = FolderDir(folder);
  if (!dir) return false;
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(*dir, ec))
    if (entry.path().extension() == ".desktop") return false;
  fs::remove(*dir, ec);  // only an empty directory goes
  return !fs::exists(*dir, ec);
}

std::string QuoteCommandWord(const std::string& word) {
  if (!word.empty() && word.find_first_of(" \t\n\"'\\><~|&;$*?#()`{}[]!") == std::string::npos)
    return word;
  std::string out = "'";
  for (char c : word) {
    if (c == '\'')
      out += "'\\''";  // close, a literal apostrophe, open again
    else
      out += c;
  }
  return out + "'";
}

std::optional<std::vector<std::string>> SplitCommandWords(const std::string& command_line) {
  std::vector<std::string> words;
  std::string word;
  bool in_word = false;
  size_t i = 0;
  const size_t n = command_line.size();
  while (i < n) {
    const char c = command_line[i];
    if (c == ' ' || c == '\t' || c == '\n') {
      if (in_word) words.push_back(std::move(word));
      word.clear();
      in_word = false;
      ++i;
    } else if (c == '\'') {
      const size_t close = command_line.find('\'', i + 1);
      if (close == std::string::npos) return std::nullopt;
      word += command_line.substr(i + 1, close - i - 1);
      in_word = true;
      i = close + 1;
    } else if (c == '"') {
      in_word = true;
      ++i;
      while (true) {
        if (i >= n) return std::nullopt;
        const char d = command_line[i];
        if (d == '"') {
          ++i;
          break;
        }
        if (d == '\\' && i + 1 < n && std::strchr("\"\\$`", command_line[i + 1]) != nullptr) {
          word += command_line[i + 1];
          i += 2;
          continue;
        }
        word += d;
        ++i;
      }
    } else if (c == '\\') {
      in_word = true;
      if (i + 1 < n) word += command_line[i + 1];
      i += 2;
    } else {
      word += c;
      in_word = true;
      ++i;
    }
  }
  if (in_word) words.push_back(std::move(word));
  return words;
}

}  // namespace kestrin
