#include "media/codec/four_cc.h"

namespace video {
namespace {

// The code with every byte in ['from', 'from' + 25] moved by `shift`.
uint32_t ShiftLetters(uint32_t fourcc, char from, int shift) {
  uint32_t out = 0;
  for (int i = 0; i < 4; ++i) {
    uint32_t c = (fourcc >> (8 * i)) & 0xFF;
    if (c >= uint32_t(from) && c <= uint32_t(from + 25)) c = uint32_t(int(c) + shift);
    out |= c << (8 * i);
  }
  return out;
}

}  // namespace

uint32_t FoldFourCC(uint32_t fourcc) {
  return ShiftLetters(fourcc, 'A', 'a' - 'A');
}

uint32_t UpperFourCC(uint32_t fourcc) {
  return ShiftLetters(fourcc, 'a', 'A' - 'a');
}

}  // namespace video
