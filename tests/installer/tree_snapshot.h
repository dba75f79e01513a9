#pragma once
// A snapshot of a directory tree and the registry hives, for before/after comparisons: every
// entry's path, type, mode, size, content hash and modification time, and each hive as the
// text it parses to (a missing hive file reads as the empty hive).

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "registry/registry.h"

namespace kestrin_test {

using TreeSnapshot = std::map<std::string, std::string>;

// A directory's own size and time are left out; entries below `skip` (relative paths) are left out.
inline TreeSnapshot SnapshotTree(const std::filesystem::path& dir,
                                 const std::vector<std::string>& skip = {}) {
  namespace fs = std::filesystem;
  TreeSnapshot snapshot;
  std::error_code ec;
  if (!fs::exists(dir, ec)) return snapshot;
  for (auto it = fs::recursive_directory_iterator(dir, ec);
       it != fs::recursive_directory_iterator(); it.increment(ec)) {
    const std::string rel = fs::relative(it->path(), dir).string();
    bool skipped = false;
    for (const std::string& s : skip)
      if (rel == s || rel.rfind(s + "/", 0) == 0) skipped = true;
    if (skipped) continue;
    struct stat st {};
    lstat(it->path().c_str(), &st);
    std::ostringstream entry;
    entry << std::oct << st.st_mode << std::dec;
    // A directory's size and time change with every entry made and removed in it; only its
    // existence and mode are its own.
    if (!S_ISDIR(st.st_mode))
      entry << " " << st.st_size << " " << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    if (S_ISREG(st.st_mode)) {
      std::ifstream in(it->path(), std::ios::binary);
      std::ostringstream bytes;
      bytes << in.rdbuf();
      entry << " " << std::hash<std::string>{}(bytes.str());
    }
    snapshot[rel] = entry.str();
  }
  return snapshot;
}

inline std::string HiveText(const reg::Registry& registry, reg::Hive hive) {
  if (!std::filesystem::exists(registry.HiveFile(hive))) return reg::WriteHive(reg::KeyNode{});
  std::ifstream in(registry.HiveFile(hive), std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return reg::WriteHive(reg::ParseHive(text.str(), "hive"));
}

// The system root without its hive files (and `skip`, the installation source by default),
// plus both hives as text.
struct RootSnapshot {
  TreeSnapshot files;
  std::string local_machine;
  std::string current_user;
  bool operator==(const RootSnapshot&) const = default;
};

inline RootSnapshot SnapshotRoot(const std::filesystem::path& root, const reg::Registry& registry,
                                 std::vector<std::string> skip = {"source"}) {
  skip.push_back("registry");
  return {SnapshotTree(root, skip), HiveText(registry, reg::Hive::kLocalMachine),
          HiveText(registry, reg::Hive::kCurrentUser)};
}

}  // namespace kestrin_test

namespace kestrin_test {

// What differs between two snapshots, one line per path or hive; empty when they are equal.
inline std::string SnapshotDiff(const RootSnapshot& before, const RootSnapshot& after) {
  std::string out;
  for (const auto& [path, entry] : before.files) {
    auto it = after.files.find(path);
    if (it == after.files.end())
      out += "gone: " + path + "\n";
    else if (it->second != entry)
      out += "changed: " + path + "\n";
  }
  for (const auto& [path, entry] : after.files)
    if (!before.files.count(path)) out += "new: " + path + "\n";
  if (before.local_machine != after.local_machine)
    out += "HKLM before:\n" + before.local_machine + "HKLM after:\n" + after.local_machine;
  if (before.current_user != after.current_user)
    out += "HKCU before:\n" + before.current_user + "HKCU after:\n" + after.current_user;
  return out;
}

}  // namespace kestrin_test
