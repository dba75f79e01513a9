#include "media/codec/ffmpeg_encoder_options.h"

#include <algorithm>
#include <cmath>
#include <string>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/dict.h>
#include <libavutil/pixdesc.h>
}

#include "video/bitmap_info_header.h"

namespace video {
namespace {

// What every encoder gets: size, input format, time base, no B-frames, key frames only when
// the caller asks, one thread.
void SetUpEncoder(AVCodecContext* c, const FfmpegEncoderEntry& entry, const AVCodec* encoder,
                  int width, int height) {
  c->width = width;
  c->height = height;
  c->pix_fmt = encoder->pix_fmts ? encoder->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  // Lossless codecs take RGB as it is, where they can.
  if (entry.pixel_format && encoder->pix_fmts) {
    const AVPixelFormat wanted = av_get_pix_fmt(entry.pixel_format);
    for (const AVPixelFormat* f = encoder->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == wanted) c->pix_fmt = wanted;
  }
  c->time_base = AVRational{1, 25};
  c->framerate = AVRational{25, 1};
  c->max_b_frames = 0;
  c->gop_size = 600;
  c->codec_tag = entry.fourcc;
  c->thread_count = 1;
}

// The quality `q`, already on the encoder's own scale.
void SetUpQuality(AVCodecContext* c, AVDictionary** options, const FfmpegEncoderEntry& entry,
                  double q) {
  switch (entry.scale) {
    case QualityScale::kQscale:
      c->flags |= AV_CODEC_FLAG_QSCALE;
      c->global_quality = int(std::lround(q * FF_QP2LAMBDA));
      break;
    case QualityScale::kCrf:
      av_dict_set(options, "crf", std::to_string(q).c_str(), 0);
      break;
    case QualityScale::kQuantizer:
      c->qmin = c->qmax = int(std::lround(q));
      c->bit_rate = 0;
      break;
    case QualityScale::kNone:
      break;
  }
}

// libx264: slice threads keep one output per input; parameter sets go into every key frame.
void SetUpX264(AVCodecContext* c, AVDictionary** options) {
  c->thread_count = 0;
  c->thread_type = FF_THREAD_SLICE;
  av_dict_set(options, "preset", "ultrafast", 0);
  av_dict_set(options, "tune", "zerolatency", 0);
  av_dict_set(options, "forced-idr", "1", 0);
  av_dict_set(options, "x264-params", "keyint=infinite:scenecut=0:repeat-headers=1", 0);
}

// libvpx (VP8 and VP9): real-time deadline, no look-ahead, no alternate reference frames.
void SetUpVpx(AVCodecContext* c, AVDictionary** options, bool vp8) {
  c->gop_size = 1 << 30;
  c->keyint_min = 1 << 30;
  av_dict_set(options, "deadline", "realtime", 0);
  av_dict_set(options, "lag-in-frames", "0", 0);
  av_dict_set(options, "auto-alt-ref", "0", 0);
  av_dict_set(options, "cpu-used", vp8 ? "16" : "8", 0);
  c->bit_rate = 100'000'000;  // the quantiser range decides, not the rate
}

}  // namespace

const std::vector<FfmpegEncoderEntry>& FfmpegEncoders() {
  static const std::vector<FfmpegEncoderEntry> entries = {
      {MakeFourCC('M', 'J', 'P', 'G'), "mjpeg", "MJPEG", "Motion JPEG", QualityScale::kQscale, 31,
       1.5, 2, 24},
      {MakeFourCC('H', '2', '6', '4'), "libx264", "H.264", "H.264 (x264)", QualityScale::kCrf, 51,
       10, 2, 24},
      {MakeFourCC('V', 'P', '8', '0'), "libvpx", "VP8", "VP8 (libvpx)", QualityScale::kQuantizer,
       63, 4, 2, 24},
      {MakeFourCC('V', 'P', '9', '0'), "libvpx-vp9", "VP9", "VP9 (libvpx)",
       QualityScale::kQuantizer, 63, 4, 2, 24},
      {MakeFourCC('F', 'M', 'P', '4'), "mpeg4", "MPEG-4", "MPEG-4 Part 2 (FMP4)",
       QualityScale::kQscale, 31, 1.5, 2, 24},
      {MakeFourCC('X', 'V', 'I', 'D'), "mpeg4", "MPEG-4", "MPEG-4 Part 2 (XVID)",
       QualityScale::kQscale, 31, 1.5, 2, 24},
      {MakeFourCC('D', 'I', 'V', 'X'), "mpeg4", "MPEG-4", "MPEG-4 Part 2 (DIVX)",
       QualityScale::kQscale, 31, 1.5, 2, 24},
      {MakeFourCC('m', 's', 'v', 'c'), "msvideo1", "MS Video 1", "Microsoft Video 1",
       QualityScale::kNone, 0, 0, 4, 16},
      {MakeFourCC('C', 'R', 'A', 'M'), "msvideo1", "MS Video 1", "Microsoft Video 1 (CRAM)",
       QualityScale::kNone, 0, 0, 4, 16},
      {MakeFourCC('H', 'F', 'Y', 'U'), "huffyuv", "HuffYUV", "HuffYUV (lossless)",
       QualityScale::kNone, 0, 0, 2, 0, "bgra"},
      {MakeFourCC('F', 'F', 'V', '1'), "ffv1", "FFV1", "FFV1 (lossless)", QualityScale::kNone, 0, 0,
       2, 0, "bgr0"},
      {MakeFourCC('c', 'v', 'i', 'd'), "cinepak", "Cinepak", "Cinepak", QualityScale::kQscale, 31,
       1.5, 4, 24},
  };
  return entries;
}

double ScaleQuality(const FfmpegEncoderEntry& entry, int32_t quality) {
  if (quality < 0) quality = kFfmpegDefaultQuality;
  quality = std::min<int32_t>(quality, 10000);
  return entry.worst + (entry.best - entry.worst) * (quality / 10000.0);
}

void ConfigureEncoder(AVCodecContext* c, AVDictionary** options, const FfmpegEncoderEntry& entry,
                      const AVCodec* encoder, int width, int height, int32_t quality) {
  SetUpEncoder(c, entry, encoder, width, height);
  SetUpQuality(c, options, entry, ScaleQuality(entry, quality));
  const std::string family = encoder->name;
  if (family == "libx264") SetUpX264(c, options);
  if (family == "libvpx" || family == "libvpx-vp9") SetUpVpx(c, options, family == "libvpx");
}

}  // namespace video
