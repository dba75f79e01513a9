#pragma once
// One hive file opened under its lock: "<hive>.lock" beside it carries a shared flock for
// readers and an exclusive one for writers, held from the read until Commit has renamed the new
// file into place. The lock lives on a separate file because the hive itself is replaced by
// rename and a lock on the old inode would not exclude the next writer.
//
// One object belongs to one thread; separate objects (in any threads or processes) exclude each
// other through the lock.

#include <filesystem>
#include <string>

#include "base/unique_fd.h"
#include "registry/registry.h"

namespace reg {

class LockedHive {
 public:
  enum class Mode { kRead, kWrite };

  // Locks and parses the hive; a missing file is an empty hive. Throws RegistryError when the
  // file cannot be read or is damaged ("<file>:<line>: <what>").
  LockedHive(std::filesystem::path file, Mode mode);
  LockedHive(const LockedHive&) = delete;
  LockedHive& operator=(const LockedHive&) = delete;

  KeyNode& root() { return root_; }

  // kWrite only: writes the root when it differs from what was read, through a temporary file
  // in the same directory that is synced and renamed over the hive. Throws RegistryError.
  void Commit();

 private:
  void Lock(Mode mode);
  void Load();

  std::filesystem::path file_;
  Mode mode_;
  base::UniqueFd lock_fd_;  // closing it drops the flock
  bool existed_ = false;
  std::string original_;
  KeyNode root_;
};

}  // namespace reg
