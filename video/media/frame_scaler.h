#pragma once
// A libswscale context from one picture size and format to another, kept while neither
// changes. Colour ranges are fixed before the context starts: RGB and the JPEG formats are
// full range, other YUV formats limited range.
//
// Thread: one thread at a time.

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

 private:
  SwsContext* sws_ = nullptr;
  int src_width_ = 0, src_height_ = 0, dst_width_ = 0, dst_height_ = 0;
  AVPixelFormat src_ = AV_PIX_FMT_NONE, dst_ = AV_PIX_FMT_NONE;
};

}  // namespace video
