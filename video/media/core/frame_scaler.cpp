#include "media/core/frame_scaler.h"

#include <algorithm>
#include <cmath>
#include <cstddef>

extern "C" {
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

namespace video {
namespace {

// The JPEG formats are the plain YUV formats at full range; libswscale wants them so.
AVPixelFormat PlainFormat(AVPixelFormat f, bool* full_range) {
  *full_range = true;
  switch (f) {
    case AV_PIX_FMT_YUVJ420P:
      return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P:
      return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P:
      return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P:
      return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P:
      return AV_PIX_FMT_YUV411P;
    default:
      break;
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(f);
  *full_range = desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
  return f;
}

}  // namespace

bool FrameScaler::IsFullRangeYuv(AVPixelFormat f) {
  bool full = false;
  return PlainFormat(f, &full) != f;
}

AVPixelFormat FrameScaler::LimitedTwin(AVPixelFormat f) {
  bool full = false;
  return PlainFormat(f, &full);
}

void FrameScaler::WidenToFullRange(uint8_t* const planes[4], const int strides[4], int width,
                                   int height, AVPixelFormat f) {
  static const auto tables = [] {
    struct {
      uint8_t luma[256];
      uint8_t chroma[256];
    } t;
    for (int v = 0; v < 256; ++v) {
      const int y = int(std::lround((v - 16) * 255.0 / 219.0));
      const int c = int(std::lround((v - 128) * 127.5 / 112.0 + 128));
      t.luma[v] = uint8_t(std::clamp(y, 0, 255));
      t.chroma[v] = uint8_t(std::clamp(c, 0, 255));
    }
    return t;
  }();
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(f);
  if (!desc) return;
  for (int plane = 0; plane < 3; ++plane) {
    const bool chroma = plane > 0;
    const int w = chroma ? -((-width) >> desc->log2_chroma_w) : width;
    const int h = chroma ? -((-height) >> desc->log2_chroma_h) : height;
    const uint8_t* table = chroma ? tables.chroma : tables.luma;
    for (int y = 0; y < h; ++y) {
      uint8_t* row = planes[plane] + ptrdiff_t(y) * strides[plane];
      for (int x = 0; x < w; ++x) row[x] = table[row[x]];
    }
  }
}

FrameScaler::~FrameScaler() {
  sws_freeContext(sws_);
}

SwsContext* FrameScaler::Get(int src_width, int src_height, AVPixelFormat src, int dst_width,
                             int dst_height, AVPixelFormat dst) {
  if (sws_ && src_width == src_width_ && src_height == src_height_ && src == src_ &&
      dst_width == dst_width_ && dst_height == dst_height_ && dst == dst_)
    return sws_;
  sws_freeContext(sws_);
  sws_ = nullptr;
  bool src_full = false, dst_full = false;
  const AVPixelFormat s = PlainFormat(src, &src_full);
  const AVPixelFormat d = PlainFormat(dst, &dst_full);
  SwsContext* sws = sws_alloc_context();
  if (!sws) return nullptr;
  av_opt_set_int(sws, "srcw", src_width, 0);
  av_opt_set_int(sws, "srch", src_height, 0);
  av_opt_set_int(sws, "src_format", s, 0);
  av_opt_set_int(sws, "dstw", dst_width, 0);
  av_opt_set_int(sws, "dsth", dst_height, 0);
  av_opt_set_int(sws, "dst_format", d, 0);
  av_opt_set_int(sws, "src_range", src_full ? 1 : 0, 0);
  av_opt_set_int(sws, "dst_range", dst_full ? 1 : 0, 0);
  av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
  if (sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_freeContext(sws);
    return nullptr;
  }
  sws_ = sws;
  src_width_ = src_width, src_height_ = src_height, src_ = src;
  dst_width_ = dst_width, dst_height_ = dst_height, dst_ = dst;
  return sws_;
}

}  // namespace video
