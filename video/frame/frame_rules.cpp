#include "frame/frame_rules.h"

namespace video {
namespace {

uint64_t Magnitude(int32_t v) {
  return v < 0 ? uint64_t(-int64_t(v)) : uint64_t(v);
}

}  // namespace

uint32_t BitmapHeaderSize(const BitmapInfoHeader& h) {
  return h.biSize + 4 * h.biClrUsed;
}

uint64_t FrameDataSize(const BitmapInfoHeader& h) {
  if (h.biCompression != kBiRgb) return h.biSizeImage;
  const uint64_t row_bits = Magnitude(h.biWidth) * h.biBitCount;
  const uint64_t row_bytes = (row_bits + 31) / 32 * 4;
  return row_bytes * Magnitude(h.biHeight);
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

bool AcceptableFormat(const BitmapInfoHeader& h) {
  if (h.biSize < sizeof(BitmapInfoHeader) || h.biClrUsed > 256) return false;
  if (h.biWidth < 1 || h.biWidth > kMaxFrameSide) return false;
  if (h.biHeight == 0 || Magnitude(h.biHeight) > uint64_t(kMaxFrameSide)) return false;
  if (h.biCompression != kBiRgb) return h.biBitCount <= 32;
  switch (h.biBitCount) {
    case 8:
    case 16:
    case 24:
    case 32:
      return true;
    default:
      return false;
  }
}

bool AcceptableFrame(const BitmapInfoHeader& h, uint64_t data_size) {
  return AcceptableFormat(h) && FrameDataSize(h) == data_size;
}

}  // namespace video
