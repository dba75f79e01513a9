#pragma once
// A libswscale context from one picture size and format to another, kept while neither
// changes. Colour ranges are fixed before the context starts: RGB and the JPEG formats are
// full range, other YUV formats limited range.
//
// Thread: one thread at a time.

#include <cstdint>

extern "C" {
#include <libavutil/pixfmt.h>
}

struct SwsContext;

namespace video {

class FrameScaler {
 public:
  FrameScaler() = default;
  FrameScaler(const FrameScaler&) = delete;
  FrameScaler& operator=(const FrameScaler&) = delete;
  ~FrameScaler();

  // The context for these sizes and formats; null when libswscale refuses them.
  SwsContext* Get(int src_width, int src_height, AVPixelFormat src, int dst_width, int dst_height,
                  AVPixelFormat dst);

  // libswscale converts RGB to full-range YUV without its fast code, several times slower
  // than to limited range. The fast way there: convert to the plain (limited-range) format,
  // then widen the planes with this.
  static bool IsFullRangeYuv(AVPixelFormat f);
  static AVPixelFormat LimitedTwin(AVPixelFormat f);
  // Widens limited-range planar YUV in place: Y 16..235 and U, V 16..240 to 0..255.
  static void WidenToFullRange(uint8_t* const planes[4], const int strides[4], int width,
                               int height, AVPixelFormat f);

 private:
  SwsContext* sws_ = nullptr;
  int src_width_ = 0, src_height_ = 0, dst_width_ = 0, dst_height_ = 0;
  AVPixelFormat src_ = AV_PIX_FMT_NONE, dst_ = AV_PIX_FMT_NONE;
};

}  // namespace video
