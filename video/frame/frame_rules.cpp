/*
 * Computes sizes and a text form from header fields by plain arithmetic, without checking the
 * fields.
 */
#include "frame/frame_rules.h"

#include <cstdlib>

namespace video {

uint32_t BitmapHeaderSize(const BitmapInfoHeader& h) { return h.biSize + 4 * h.biClrUsed; }

uint32_t FrameDataSize(const BitmapInfoHeader& h) {
  if (h.biCompression != kBiRgb) return h.biSizeImage;
  // Widening before abs keeps the lowest 32-bit value defined.
  const uint64_t row_bits = uint64_t(uint32_t(std::abs(int64_t(h.biWidth)))) * h.biBitCount;
  // Width 5 at 24 bits is 120 bits: (120 + 31) / 32 gives 4 words, so 16 bytes.
  const uint64_t row_bytes = (row_bits + 31) / 32 * 4;
  return static_cast<uint32_t>(row_bytes * uint64_t(std::abs(int64_t(h.biHeight))));
}

std::string FourCCText(uint32_t code) {
  std::string text;
  for (int i = 0; i < 4; ++i) {
    char c = static_cast<char>((code >> (8 * i)) & 0xFF);
    if (c == 0) break;
    text += c;
  }
  return text;
}

}  // namespace video
