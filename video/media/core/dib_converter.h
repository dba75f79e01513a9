#pragma once
// Decoded FFmpeg pictures as packed device-independent bitmaps: the 40-byte header, then
// 24-bit BGR rows bottom-up, each padded to four bytes, whatever the decoder's pixel format.
//
// Thread: one thread at a time.

#include <cstdint>
#include <vector>

#include "media/core/frame_scaler.h"

struct AVFrame;

namespace video {

class DibConverter {
 public:
  DibConverter() = default;
  DibConverter(const DibConverter&) = delete;
  DibConverter& operator=(const DibConverter&) = delete;

  // The bytes of one 24-bit row `width` pixels wide.
  static uint32_t RowBytes(int width) { return uint32_t((int64_t(width) * 24 + 31) / 32 * 4); }
  // `frame` into `packed`; false for a frame without a picture or one it cannot convert.
  bool Convert(const AVFrame* frame, std::vector<uint8_t>& packed);

 private:
  FrameScaler scaler_;
};

}  // namespace video
