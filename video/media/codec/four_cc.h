#pragma once
// Four-character codes compared as installable codecs compare them: without regard to the
// case of their ASCII letters ("mjpg" names MJPG).
//
// Thread: any.

#include <cstdint>

namespace video {

// Each ASCII letter of the code in lower case.
uint32_t FoldFourCC(uint32_t fourcc);
// Each ASCII letter of the code in upper case.
uint32_t UpperFourCC(uint32_t fourcc);
inline bool SameFourCC(uint32_t a, uint32_t b) {
  return FoldFourCC(a) == FoldFourCC(b);
}

}  // namespace video
