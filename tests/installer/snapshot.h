#pragma once
// A picture of the machine for undo tests: every entry under the given directories with its
// kind and mode, and for files their size, content hash and modification time; the registry
// as the text of its hives (read and written again, so a hive that was made and emptied
// equals one that never was). Two snapshots compare equal when nothing changed.

#include <sys/stat.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "registry/registry.h"
#include "sysroot/system_root.h"

namespace kestrin_test {

struct Snapshot {
  std::map<std::string, std::string> entries;
  std::string hives;

  bool operator==(const Snapshot&) const = default;

  // What differs, one line each, for a failure message.
  std::string Diff(const Snapshot& after) const {
    std::ostringstream out;
    for (const auto& [path, what] : entries) {
      auto it = after.entries.find(path);
      if (it == after.entries.end())
        out << "gone: " << path << " (" << what << ")\n";
      else if (it->second != what)
        out << "changed: " << path << ": " << what << " -> " << it->second << "\n";
    }
    for (const auto& [path, what] : after.entries)
      if (!entries.count(path)) out << "new: " << path << " (" << what << ")\n";
    if (hives != after.hives) out << "hives before:\n" << hives << "hives after:\n" << after.hives;
    return out.str();
  }
};

inline uint64_t ContentHash(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  uint64_t hash = 1469598103934665603ull;  // FNV-1a
  char c;
  while (in.get(c)) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

// `dirs`: the system root and the installation directory (which may not exist); the hive
// directory is left out of the walk and taken as text instead.
inline Snapshot TakeSnapshot(const std::vector<std::filesystem::path>& dirs) {
  namespace fs = std::filesystem;
  Snapshot snap;
  const fs::path hive_dir = sysroot::SystemRoot::HiveDir();
  auto note = [&](const fs::path& p) {
    struct stat st {};
    if (::lstat(p.c_str(), &st) != 0) return;
    std::ostringstream what;
    what << std::oct << (st.st_mode & 07777) << std::dec;
    if (S_ISREG(st.st_mode))
      what << " file " << st.st_size << " " << std::hex << ContentHash(p) << std::dec << " "
           << st.st_mtim.tv_sec << "." << st.st_mtim.tv_nsec;
    else if (S_ISDIR(st.st_mode))
      what << " dir";
    else if (S_ISLNK(st.st_mode))
      what << " link " << fs::read_symlink(p).string();
    else
      what << " other";
    snap.entries[p.string()] = what.str();
  };
  for (const fs::path& dir : dirs) {
    std::error_code ec;
    if (!fs::exists(dir, ec)) continue;
    note(dir);
    for (auto it = fs::recursive_directory_iterator(dir, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (it->path() == hive_dir) {
        it.disable_recursion_pending();
        continue;
      }
      note(it->path());
    }
  }
  for (const char* name : {"HKLM.reg", "HKCU.reg"}) {
    std::ifstream in(hive_dir / name, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // A hive file that does not exist reads as an empty hive.
    const reg::KeyNode root = text.empty() ? reg::KeyNode{} : reg::ParseHive(text, name);
    snap.hives += std::string(name) + ":\n" + reg::WriteHive(root);
  }
  return snap;
}

}  // namespace kestrin_test
