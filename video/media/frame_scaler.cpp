#include "media/frame_scaler.h"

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
  // The listed formats return with the range already set to full. For the rest the descriptor
  // decides: RGB and palette formats count as full range, others as limited.
  switch (f) {
    case AV_PIX_FMT_YUVJ420P: return AV_PIX_FMT_YUV420P;
    case AV_PIX_FMT_YUVJ422P: return AV_PIX_FMT_YUV422P;
    case AV_PIX_FMT_YUVJ444P: return AV_PIX_FMT_YUV444P;
    case AV_PIX_FMT_YUVJ440P: return AV_PIX_FMT_YUV440P;
    case AV_PIX_FMT_YUVJ411P: return AV_PIX_FMT_YUV411P;
    default: break;
  }
  const AVPixFmtDescriptor* desc = av_pix_fmt_desc_get(f);
  *full_range = desc && (desc->flags & (AV_PIX_FMT_FLAG_RGB | AV_PIX_FMT_FLAG_PAL));
  return f;
}

}  // namespace

FrameScaler::~FrameScaler() { sws_freeContext(sws_); }

SwsContext* FrameScaler::Get(int src_width, int src_height, AVPixelFormat src, int dst_width,
                             int dst_height, AVPixelFormat dst) {
  // Compares the formats as requested, not their plain forms, because a JPEG format and its twin
  // share a layout but need different ranges.
  if (sws_ && src_width == src_width_ && src_height == src_height_ && src == src_ &&
      dst_width == dst_width_ && dst_height == dst_height_ && dst == dst_)
    return sws_;
  sws_freeContext(sws_);
  // Nulled at once so that a failure below leaves no dangling context and the next call tries
  // again.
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
  // The ranges are set before sws_init_context, which builds the conversion from these options.
  av_opt_set_int(sws, "src_range", src_full ? 1 : 0, 0);
  av_opt_set_int(sws, "dst_range", dst_full ? 1 : 0, 0);
  av_opt_set_int(sws, "sws_flags", SWS_BILINEAR, 0);
  if (sws_init_context(sws, nullptr, nullptr) < 0) {
    sws_freeContext(sws);
    return nullptr;
  }
  // Stored only after a successful init. The scaler keeps ownership, and the pointer is good until
  // a call with other parameters or destruction.
  sws_ = sws;
  src_width_ = src_width, src_height_ = src_height, src_ = src;
  dst_width_ = dst_width, dst_height_ = dst_height, dst_ = dst;
  return sws_;
}

}  // namespace video
