#pragma once
// What the copy and registration steps keep for the length of one run: the disk in the
// drive, the registration queue, the answered once-per-run questions, the bytes copied so far
// and the split file being joined. Plain data, part of the SetupSession.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "list/file_line.h"

namespace kestrin {

// One installed file waiting for its registration: the installed path, the registration
// text of field 6 (or the path of a registry script) and the component that installed it.
struct RegistrationEntry {
  std::string path;
  std::string registration;
  int component = 0;
};

// Platform drive kinds of the source: 0 unknown, 1 no root, 2 removable, 3 fixed, 4 remote,
// 5 CD-ROM, 6 RAM disk.
inline constexpr int kDriveUnknown = 0;
inline constexpr int kDriveNoRoot = 1;
inline constexpr int kDriveRemovable = 2;
inline constexpr int kDriveFixed = 3;
inline constexpr int kDriveRemote = 4;
inline constexpr int kDriveCdRom = 5;
inline constexpr int kDriveRamDisk = 6;

struct CopyState {
  bool run_begun = false;  // the run page has begun to change the machine
  int current_disk = 1;
  int source_drive_kind = -1;  // found once per run; -1 until then
  std::vector<RegistrationEntry> registration_queue;
  bool overwrite_answered = false;   // the overwrite warning was answered
  bool copy_error_answered = false;  // the question about passing over a copy error
  int64_t byte_total = 0;
  int passed_over = 0;  // files of the list this run did not install (each has its Note)
  int remote_count = 0;

  // The split file being joined in the temporary directory.
  bool join_open = false;  // a first part was seen; the parts follow
  bool join_copy = false;  // the parts are appended and the joined file installed
  FileLine join_first;     // the first part, with the destination
  std::string join_dest_dir;

  // The drive kind of a directory; tests put a removable or remote source in place of the
  // machine's answer.
  std::function<int(const std::string& dir)> drive_kind;
};

}  // namespace kestrin
