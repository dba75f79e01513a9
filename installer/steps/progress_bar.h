#pragma once
// The run page's progress bar: the bytes of the run so far (and of the file being copied)
// against the need the disk-space display found, at most 100 %.
//
// Used on the installer's one thread only.

#include <cstdint>

namespace kestrin {

struct SetupSession;

// `in_flight`: bytes of the file being copied so far. The window is refreshed when the
// shown whole percent changes.
void ShowProgress(SetupSession& s, int64_t in_flight = 0);

}  // namespace kestrin
