#include "wizard/select_path.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <system_error>

#include "list/file_line.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

bool IsDir(const std::string& path) {
  std::error_code ec;
  return fs::is_directory(path, ec);
}

std::string Join(const std::string& dir, const std::string& rest) {
  if (rest.empty()) return dir;
  if (!dir.empty() && dir.back() == '/') return dir + rest;
  return dir + "/" + rest;
}

std::string StripTrailing(std::string path) {
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace

SelectPath::SelectPath(const std::string& handed) {
  std::string path(TrimBlanks(handed));
  if (path.empty() || path.front() != '/') {
    std::error_code ec;
    const std::string cwd = fs::current_path(ec).string();
    path = Join(ec ? std::string("/") : cwd, path);
  }
  // Walk the parts from the root; the first missing one starts the rest.
  std::string prefix = "/";
  size_t pos = 1;
  while (pos <= path.size()) {
    size_t slash = path.find('/', pos);
    if (slash == std::string::npos) slash = path.size();
    const std::string part = path.substr(pos, slash - pos);
    if (!part.empty()) {
      const std::string next = Join(prefix, part);
      if (!IsDir(next)) {
        rest_ = path.substr(pos);
        break;
      }
      prefix = next;
    }
    pos = slash + 1;
  }
  directory_ = prefix;
  drive_ = DriveOf(directory_);
  UpdateText();
}

void SelectPath::UpdateText() {
  text_ = StripTrailing(Join(directory_, rest_));
}

void SelectPath::ChangeDrive(const std::string& mount_point) {
  drive_ = mount_point;
  directory_ = mount_point;
  UpdateText();
}

void SelectPath::ChangeDirectory(const std::string& dir) {
  directory_ = dir;
  drive_ = DriveOf(dir);
  UpdateText();
}

std::vector<std::string> SelectPath::Subdirectories() const {
  std::vector<std::string> names;
  std::error_code ec;
  for (fs::directory_iterator it(directory_, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string name = it->path().filename().string();
    if (!name.empty() && name.front() != '.' && IsDir(it->path().string())) names.push_back(name);
  }
  std::sort(names.begin(), names.end());
  return names;
}

std::vector<std::string> SelectPath::Drives() {
  static const std::set<std::string> kPseudo = {
      "proc",   "sysfs",       "devpts", "cgroup",   "cgroup2",    "securityfs", "debugfs",
      "mqueue", "pstore",      "bpf",    "tracefs",  "hugetlbfs",  "configfs",   "fusectl",
      "autofs", "binfmt_misc", "nsfs",   "efivarfs", "rpc_pipefs", "devtmpfs"};
  std::set<std::string> points = {"/"};
  std::ifstream mounts("/proc/self/mounts");
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string source, point, type;
    fields >> source >> point >> type;
    if (point.empty() || kPseudo.count(type)) continue;
    // Blanks in mount points are written as octal escapes.
    std::string decoded;
    for (size_t i = 0; i < point.size(); ++i) {
      if (point[i] == '\\' && i + 3 < point.size() && point[i + 1] >= '0' && point[i + 1] <= '3') {
        decoded += static_cast<char>(((point[i + 1] - '0') << 6) | ((point[i + 2] - '0') << 3) |
                                     (point[i + 3] - '0'));
        i += 3;
      } else {
        decoded += point[i];
      }
    }
    if (IsDir(decoded)) points.insert(decoded);
  }
  std::vector<std::string> list(points.begin(), points.end());
  return list;
}

std::string SelectPath::DriveOf(const std::string& dir) {
  std::string best = "/";
  for (const std::string& point : Drives()) {
    const bool holds =
        dir == point || (dir.size() > point.size() && dir.compare(0, point.size(), point) == 0 &&
                         (point == "/" || dir[point.size()] == '/'));
    if (holds && point.size() > best.size()) best = point;
  }
  return best;
}

std::string SelectPath::Accept() const {
  return StripTrailing(std::string(TrimBlanks(text_)));
}

}  // namespace kestrin
