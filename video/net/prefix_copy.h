#pragma once
// The inner loop of a framed stream's receiver: copies a payload run up to the next place
// where a marker prefix may begin, checking 64 bytes at a time. One version per instruction
// set; CopyUntilPrefix is the one for the processor the program runs on.
//
// Each copies src to dst up to the first FE that may begin a marker prefix (one followed by
// D5, or the last of the n bytes), or all n bytes, in one pass, and returns how many bytes come
// before it. An FE followed by anything else leaves the match counter at 0 (or at 1 when
// another FE follows, which the next byte sets anyway), so the caller goes on with the counter
// at 0. Whole blocks are stored before they are checked, so dst may receive bytes behind the
// returned count, but never beyond n.
//
// Thread: any.

#include <cstddef>
#include <cstdint>

namespace video {

size_t CopyUntilPrefixPortable(const uint8_t* src, uint8_t* dst, size_t n);
// Null where the processor has no AVX2.
using CopyUntilPrefixFn = size_t (*)(const uint8_t* src, uint8_t* dst, size_t n);
CopyUntilPrefixFn CopyUntilPrefixAvx2();

// The fastest the processor has, chosen once when the library loads; called through inline,
// so the receiver's loop pays one indirect call per run and no check.
extern const CopyUntilPrefixFn kChosenCopyUntilPrefix;
inline size_t CopyUntilPrefix(const uint8_t* src, uint8_t* dst, size_t n) {
  return kChosenCopyUntilPrefix(src, dst, n);
}

}  // namespace video
