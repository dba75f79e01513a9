#pragma once
// Copies a file so that the destination is always either its old content or the whole new
// one: the bytes go to a temporary file in the destination's directory, take the source's
// mode and modification time, are flushed to disk, and the temporary file is then renamed
// over the destination (and the directory flushed).
//
// Plain function; any thread.

#include <cstdint>
#include <functional>
#include <string>

namespace kestrin {

struct AtomicCopyResult {
  enum class Stage { kDone, kOpenSource, kCreateTemp, kRead, kWrite, kSync, kRename };
  Stage stage = Stage::kDone;
  int error = 0;  // errno of the failed stage
  bool ok() const { return stage == Stage::kDone; }
};

// `on_temp` hears the temporary file's name before it is made (for the run's journal).
// `add_owner_write` gives the copy the owner's write permission, so a file copied from a
// read-only medium can be replaced by the next update. `on_bytes` hears the bytes copied so
// far after every block.
AtomicCopyResult AtomicCopy(const std::string& source, const std::string& dest,
                            const std::function<void(const std::string&)>& on_temp = {},
                            bool add_owner_write = false,
                            const std::function<void(int64_t)>& on_bytes = {});

// The temporary name AtomicCopy uses beside `dest`.
std::string TempNameBeside(const std::string& dest);

}  // namespace kestrin
