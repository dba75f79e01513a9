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
#include <thread>

#include "sysroot/system_root.h"
#include "toolkit/desktop_menu.h"
#include "toolkit/stop_request.h"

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

base::Result<int64_t> SystemToolkit::DiskSpaceFree(const std::string& dir) {
  struct statvfs info {};
  const std::string at = NearestExistingDir(dir);
  if (statvfs(at.c_str(), &info) != 0) return base::Fail(std::strerror(errno), errno);
  return static_cast<int64_t>(info.f_bavail) * static_cast<int64_t>(info.f_frsize);
}

std::optional<uint64_t> SystemToolkit::DriveOf(const std::string& dir) {
  struct stat st {};
  if (stat(NearestExistingDir(dir).c_str(), &st) != 0) return std::nullopt;
  return static_cast<uint64_t>(st.st_dev);
}

namespace {

base::Result<pid_t> Spawn(const std::vector<std::string>& argv) {
  if (argv.empty()) return base::Fail(std::strerror(ENOENT), ENOENT);
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  if (const int rc = posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ); rc != 0)
    return base::Fail(std::strerror(rc), rc);
  return pid;
}

}  // namespace

base::Result<void> SystemToolkit::RunAndWait(const std::string& command_line, int window_state) {
  const auto words = SplitCommandWords(command_line);
  if (!words || words->empty()) return base::Fail("unvollständige Befehlszeile");
  const base::Result<pid_t> spawned = Spawn(*words);
  if (!spawned) return spawned.error();
  const pid_t pid = *spawned;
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
  return {};
}

bool SystemToolkit::StartProgram(const std::vector<std::string>& argv) {
  const base::Result<pid_t> spawned = Spawn(argv);
  if (!spawned) return false;
  const pid_t pid = *spawned;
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

// The menu folders hold the user's other programs' entries too: only the kit's own files are
// kept. A folder that is not there yet is kept from its topmost missing level, so undoing the
// run takes away every level it made.
std::vector<std::string> SystemToolkit::ShellDirs() {
  std::vector<std::string> dirs;
  // Each menu folder with the XDG base directory above which nothing is ever taken.
  const std::pair<fs::path, fs::path> folders[] = {
      {DesktopMenu::ApplicationsDir(), DesktopMenu::ApplicationsDir().parent_path()},
      {DesktopMenu::DirectoryEntriesDir(), DesktopMenu::DirectoryEntriesDir().parent_path()},
      {DesktopMenu::MergedMenusDir(), DesktopMenu::MergedMenusDir().parent_path().parent_path()}};
  for (const auto& [dir, base] : folders) {
    std::error_code ec;
    if (fs::is_directory(dir, ec)) {
      dirs.push_back((dir / (std::string(DesktopMenu::kPrefix) + "*")).string());
      continue;
    }
    fs::path missing = dir;
    while (missing.parent_path() != base && !fs::exists(missing.parent_path(), ec))
      missing = missing.parent_path();
    dirs.push_back(missing.string());
  }
  return dirs;
}

bool SystemToolkit::CreateShellFolder(const std::string& folder) {
  return DesktopMenu::CreateFolder(folder);
}

bool SystemToolkit::CreateShellLink(const std::string& folder, const std::string& caption,
                                    const std::string& target, const std::string& arguments) {
  return DesktopMenu::CreateLink(folder, caption, target, arguments);
}

bool SystemToolkit::RemoveShellLink(const std::string& folder, const std::string& caption) {
  return DesktopMenu::RemoveLink(folder, caption);
}

bool SystemToolkit::ShellLinkExists(const std::string& folder, const std::string& caption) {
  return DesktopMenu::LinkExists(folder, caption);
}

bool SystemToolkit::RemoveShellFolder(const std::string& folder) {
  return DesktopMenu::RemoveFolder(folder);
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
