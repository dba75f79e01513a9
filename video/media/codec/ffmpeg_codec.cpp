#include "media/codec/ffmpeg_codec.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libavutil/pixdesc.h>
#include <libswscale/swscale.h>
}

#include "frame/frame_rules.h"
#include "media/codec/damaged_input.h"
#include "media/core/frame_scaler.h"

namespace video {
namespace {

// Larger frames are refused: an outside header must not make us allocate gigabytes.
constexpr int32_t kMaxSide = 8192;
constexpr int32_t kDefaultQuality = 7500;

bool UsableSize(int32_t width, int32_t height) {
  return width > 0 && width <= kMaxSide && height != 0 && height <= kMaxSide && height >= -kMaxSide;
}

// The libswscale format of an uncompressed DIB; AV_PIX_FMT_NONE when not one we take.
AVPixelFormat DibPixelFormat(const BitmapInfoHeader* h) {
  if (h->biCompression != kBiRgb) return AV_PIX_FMT_NONE;
  switch (h->biBitCount) {
    case 8:
      return AV_PIX_FMT_PAL8;
    case 16:
      return AV_PIX_FMT_RGB555LE;
    case 24:
      return AV_PIX_FMT_BGR24;
    case 32:
      return AV_PIX_FMT_BGR0;
    default:
      return AV_PIX_FMT_NONE;
  }
}

// The rows of a DIB as libswscale planes: a bottom-up DIB is read from its last stored row
// with a negative stride, so the picture's top row comes first.
void DibPlanes(const BitmapInfoHeader* h, const void* data, const uint8_t* planes[4],
               int strides[4]) {
  const int height = std::abs(h->biHeight);
  const int stride = int(((int64_t(h->biWidth) * h->biBitCount + 31) / 32) * 4);
  const uint8_t* base = static_cast<const uint8_t*>(data);
  planes[0] = h->biHeight > 0 ? base + int64_t(stride) * (height - 1) : base;
  strides[0] = h->biHeight > 0 ? -stride : stride;
  planes[1] = planes[2] = planes[3] = nullptr;
  strides[1] = strides[2] = strides[3] = 0;
}

void DibPlanes(const BitmapInfoHeader* h, void* data, uint8_t* planes[4], int strides[4]) {
  DibPlanes(h, const_cast<const void*>(data), const_cast<const uint8_t**>(planes), strides);
}

// The colour table of an 8-bit DIB as libavutil's palette (0xAARRGGBB); grey without table.
void Palette(const BitmapInfoHeader* h, uint32_t palette[256]) {
  const uint8_t* entry = reinterpret_cast<const uint8_t*>(h) + h->biSize;
  const uint32_t n = std::min<uint32_t>(h->biClrUsed, 256);
  for (uint32_t i = 0; i < 256; ++i) {
    if (h->biClrUsed == 0) {
      palette[i] = 0xFF000000u | i << 16 | i << 8 | i;
    } else if (i < n) {
      palette[i] = 0xFF000000u | uint32_t(entry[4 * i + 2]) << 16 |
                   uint32_t(entry[4 * i + 1]) << 8 | entry[4 * i];
    } else {
      palette[i] = 0xFF000000u;
    }
  }
}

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

double FfmpegCodec::ScaleQuality(const FfmpegEncoderEntry& entry, int32_t quality) {
  if (quality < 0) quality = kDefaultQuality;  // the "default quality" of the codec interface
  quality = std::min<int32_t>(quality, 10000);
  return entry.worst + (entry.best - entry.worst) * (quality / 10000.0);
}

FfmpegCodec::FfmpegCodec(const FfmpegEncoderEntry& entry, const AVCodec* encoder,
                         const AVCodec* decoder)
    : entry_(&entry), fourcc_(entry.fourcc), encoder_(encoder), decoder_(decoder) {}

FfmpegCodec::FfmpegCodec(uint32_t fourcc, const AVCodec* decoder)
    : fourcc_(fourcc), decoder_(decoder) {}

// Both sides free themselves.
FfmpegCodec::~FfmpegCodec() = default;

CodecInfo FfmpegCodec::Info() {
  CodecInfo info;
  info.fourcc = fourcc_;
  if (entry_) {
    info.name = entry_->name;
    info.description = entry_->description;
    // libavcodec encoders keep their own reference frames.
    info.flags = kVidcfTemporal | kVidcfFastTemporalC;
    if (entry_->scale != QualityScale::kNone) info.flags |= kVidcfQuality;
    info.can_compress = true;
  } else if (decoder_) {
    info.name = decoder_->name;
    info.description = decoder_->long_name ? decoder_->long_name : decoder_->name;
  }
  info.can_decompress = decoder_ != nullptr;
  return info;
}

// ---- compression ----

int32_t FfmpegCodec::CompressQuery(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  if (!entry_) return kIcErrUnsupported;
  if (!input || input->biSize < sizeof(BitmapInfoHeader)) return kIcErrBadParam;
  if (DibPixelFormat(input) == AV_PIX_FMT_NONE) return kIcErrBadFormat;
  if (!UsableSize(input->biWidth, input->biHeight)) return kIcErrBadFormat;
  const int m = entry_->size_multiple;
  if (input->biWidth % m != 0 || std::abs(input->biHeight) % m != 0) return kIcErrBadFormat;
  if (output) {
    if (output->biCompression != fourcc_ && output->biCompression != entry_->fourcc)
      return kIcErrBadFormat;
    if (output->biWidth != input->biWidth ||
        std::abs(output->biHeight) != std::abs(input->biHeight))
      return kIcErrBadFormat;
  }
  return kIcErrOk;
}

int32_t FfmpegCodec::CompressGetFormatSize(const BitmapInfoHeader* input) {
  if (CompressQuery(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  // The codec's own data (for example HuffYUV's tables) follows the header.
  if (!OpenEncoder(input->biWidth, std::abs(input->biHeight),
                   enc_quality_ == -2 ? kDefaultQuality : enc_quality_))
    return kIcErrInternal;
  return int32_t(sizeof(BitmapInfoHeader)) + enc_.Context()->extradata_size;
}

int32_t FfmpegCodec::CompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) {
  const int32_t size = CompressGetFormatSize(input);
  if (size < 0) return size;
  if (!output) return kIcErrBadParam;
  const AVCodecContext* c = enc_.Context();
  BitmapInfoHeader h;
  h.biSize = uint32_t(size);
  h.biWidth = input->biWidth;
  h.biHeight = std::abs(input->biHeight);
  h.biPlanes = 1;
  h.biBitCount = entry_->bit_count              ? entry_->bit_count
                 : c->bits_per_coded_sample > 0 ? uint16_t(c->bits_per_coded_sample)
                                                : uint16_t(24);
  h.biCompression = fourcc_;
  h.biSizeImage = 0;
  std::memcpy(output, &h, sizeof h);
  if (c->extradata_size > 0)
    std::memcpy(reinterpret_cast<uint8_t*>(output) + sizeof h, c->extradata, c->extradata_size);
  return kIcErrOk;
}

int32_t FfmpegCodec::CompressGetSize(const BitmapInfoHeader* input,
                                     const BitmapInfoHeader* output) {
  if (CompressQuery(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  // Room for the worst case of any of the encoders: several bytes per pixel plus headers.
  const int64_t pixels = int64_t(input->biWidth) * std::abs(input->biHeight);
  return int32_t(std::min<int64_t>(pixels * 6 + 65536, INT32_MAX));
}

int32_t FfmpegCodec::CompressBegin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  if (CompressQuery(input, output) != kIcErrOk) return kIcErrBadFormat;
  if (!OpenEncoder(input->biWidth, std::abs(input->biHeight),
                   enc_quality_ == -2 ? kDefaultQuality : enc_quality_))
    return kIcErrInternal;
  return kIcErrOk;
}

int32_t FfmpegCodec::CompressEnd() {
  CloseEncoder();
  return kIcErrOk;
}

bool FfmpegCodec::OpenEncoder(int width, int height, int32_t quality) {
  if (enc_.IsOpen() && enc_width_ == width && enc_height_ == height && enc_quality_ == quality)
    return true;
  CloseEncoder();
  AVDictionary* options = nullptr;
  const bool opened = enc_.Open(
      encoder_,
      [&](AVCodecContext* c) {
        SetUpEncoder(c, *entry_, encoder_, width, height);
        SetUpQuality(c, &options, *entry_, ScaleQuality(*entry_, quality));
        const std::string family = encoder_->name;
        if (family == "libx264") SetUpX264(c, &options);
        if (family == "libvpx" || family == "libvpx-vp9") SetUpVpx(c, &options, family == "libvpx");
        return true;
      },
      &options);
  av_dict_free(&options);
  if (!opened) return false;
  AVFrame* frame = enc_.Frame();
  frame->format = enc_.Context()->pix_fmt;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) < 0) {
    CloseEncoder();
    return false;
  }
  enc_width_ = width;
  enc_height_ = height;
  enc_quality_ = quality;
  return true;
}

void FfmpegCodec::CloseEncoder() {
  enc_.Close();
  enc_width_ = enc_height_ = 0;
}

int32_t FfmpegCodec::ApplyQuality(int32_t quality, bool key_frame) {
  if (entry_->scale == QualityScale::kNone || quality == enc_quality_) return kIcErrOk;
  const double q = ScaleQuality(*entry_, quality);
  switch (entry_->scale) {
    case QualityScale::kQscale:
      enc_.Context()->global_quality = int(std::lround(q * FF_QP2LAMBDA));
      enc_quality_ = quality;
      break;
    case QualityScale::kCrf:
      // libx264 reconfigures itself when the rate factor changes between frames.
      if (av_opt_set_double(enc_.Context()->priv_data, "crf", q, 0) < 0) return kIcErrInternal;
      enc_quality_ = quality;
      break;
    case QualityScale::kQuantizer:
      // The quantiser range is fixed once the encoder is open; a new encoder starts with the
      // next key frame, where the stream may restart anyway.
      if (key_frame && !OpenEncoder(enc_width_, enc_height_, quality)) return kIcErrInternal;
      break;
    case QualityScale::kNone:
      break;
  }
  return kIcErrOk;
}

bool FfmpegCodec::ConvertInput(const BitmapInfoHeader* input, const void* data) {
  const AVPixelFormat src = DibPixelFormat(input);
  // Full-range targets (the JPEG formats) are reached through their limited-range twin.
  const AVPixelFormat encoded = enc_.Context()->pix_fmt;
  const bool widen = FrameScaler::IsFullRangeYuv(encoded);
  const AVPixelFormat target = widen ? FrameScaler::LimitedTwin(encoded) : encoded;
  SwsContext* sws = enc_.Scaler().Get(input->biWidth, std::abs(input->biHeight), src, enc_width_,
                                      enc_height_, target);
  if (!sws) return false;
  const uint8_t* planes[4];
  int strides[4];
  DibPlanes(input, data, planes, strides);
  uint32_t palette[256];
  if (src == AV_PIX_FMT_PAL8) {
    Palette(input, palette);
    planes[1] = reinterpret_cast<const uint8_t*>(palette);
    strides[1] = 0;
  }
  AVFrame* frame = enc_.Frame();
  if (av_frame_make_writable(frame) < 0) return false;
  if (sws_scale(sws, planes, strides, 0, std::abs(input->biHeight), frame->data, frame->linesize) <=
      0)
    return false;
  if (widen)
    FrameScaler::WidenToFullRange(frame->data, frame->linesize, enc_width_, enc_height_, target);
  return true;
}

int32_t FfmpegCodec::EncodeOne(const CompressCall& call, bool key) {
  if (!ConvertInput(call.input, call.input_data)) return kIcErrInternal;
  AVCodecContext* c = enc_.Context();
  AVFrame* frame = enc_.Frame();
  frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame->key_frame = key ? 1 : 0;
  frame->pts = next_pts_++;
  if (entry_->scale == QualityScale::kQscale) frame->quality = c->global_quality;
  if (avcodec_send_frame(c, frame) < 0) return kIcErrError;
  // Low-latency set-up: the packet for this frame is ready now.
  if (avcodec_receive_packet(c, enc_.Packet()) < 0) return kIcErrError;
  return kIcErrOk;
}

int32_t FfmpegCodec::Compress(const CompressCall& call) {
  if (!entry_ || !call.input || !call.input_data || !call.output || !call.output_data)
    return kIcErrBadParam;
  if (CompressQuery(call.input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  const bool key = (call.flags & kIcCompressKeyFrame) != 0;
  if (!enc_.IsOpen() &&
      !OpenEncoder(call.input->biWidth, std::abs(call.input->biHeight), call.quality))
    return kIcErrInternal;
  if (enc_width_ != call.input->biWidth || enc_height_ != std::abs(call.input->biHeight))
    return kIcErrBadFormat;
  if (int32_t rc = ApplyQuality(call.quality, key); rc != kIcErrOk) return rc;
  int32_t rc = EncodeOne(call, key);
  if (rc == kIcErrOk && key && !(enc_.Packet()->flags & AV_PKT_FLAG_KEY)) {
    // An encoder that keeps its own key-frame rhythm is started afresh: its first frame is key.
    av_packet_unref(enc_.Packet());
    const int32_t quality = enc_quality_;
    CloseEncoder();
    if (!OpenEncoder(call.input->biWidth, std::abs(call.input->biHeight), quality))
      return kIcErrInternal;
    rc = EncodeOne(call, key);
  }
  if (rc != kIcErrOk) return rc;
  AVPacket* packet = enc_.Packet();
  int32_t result = kIcErrOk;
  // MJPG frames go out sealed, so that a receiver can tell a damaged one.
  size_t written = 0;
  if (!DamagedInput::Seal(enc_.Context()->codec_id, packet->data, size_t(packet->size),
                          static_cast<uint8_t*>(call.output_data), call.output_capacity, written)) {
    result = kIcErrBadSize;
  } else {
    call.output->biSizeImage = uint32_t(written);
    if (call.out_flags) *call.out_flags = (packet->flags & AV_PKT_FLAG_KEY) ? kAviIfKeyFrame : 0;
  }
  av_packet_unref(packet);
  return result;
}

// ---- decompression ----

int32_t FfmpegCodec::DecompressQuery(const BitmapInfoHeader* input,
                                     const BitmapInfoHeader* output) {
  if (!decoder_) return kIcErrUnsupported;
  if (!input || input->biSize < sizeof(BitmapInfoHeader)) return kIcErrBadParam;
  if (input->biCompression == kBiRgb || input->biCompression == kBiBitfields)
    return kIcErrBadFormat;
  if (!UsableSize(input->biWidth, input->biHeight)) return kIcErrBadFormat;
  if (output) {
    if (output->biCompression != kBiRgb || (output->biBitCount != 24 && output->biBitCount != 32))
      return kIcErrBadFormat;
    if (output->biWidth != input->biWidth ||
        std::abs(output->biHeight) != std::abs(input->biHeight))
      return kIcErrBadFormat;
  }
  return kIcErrOk;
}

int32_t FfmpegCodec::DecompressGetFormatSize(const BitmapInfoHeader* input) {
  if (DecompressQuery(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  return int32_t(sizeof(BitmapInfoHeader));
}

int32_t FfmpegCodec::DecompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) {
  if (DecompressQuery(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  if (!output) return kIcErrBadParam;
  BitmapInfoHeader h;
  h.biWidth = input->biWidth;
  h.biHeight = std::abs(input->biHeight);
  h.biBitCount = 24;
  h.biCompression = kBiRgb;
  h.biSizeImage = FrameDataSize(h);
  std::memcpy(output, &h, sizeof h);
  return kIcErrOk;
}

int32_t FfmpegCodec::DecompressBegin(const BitmapInfoHeader* input,
                                     const BitmapInfoHeader* output) {
  if (DecompressQuery(input, output) != kIcErrOk) return kIcErrBadFormat;
  return OpenDecoder(input) ? kIcErrOk : kIcErrInternal;
}

int32_t FfmpegCodec::DecompressEnd() {
  CloseDecoder();
  return kIcErrOk;
}

bool FfmpegCodec::OpenDecoder(const BitmapInfoHeader* input) {
  // The same stream format, whatever this frame's compressed size.
  const size_t format_size = input->biSize;
  std::vector<uint8_t> format(reinterpret_cast<const uint8_t*>(input),
                              reinterpret_cast<const uint8_t*>(input) + format_size);
  reinterpret_cast<BitmapInfoHeader*>(format.data())->biSizeImage = 0;
  if (dec_.IsOpen() && dec_format_ == format) return true;
  CloseDecoder();
  const bool opened = dec_.Open(
      decoder_,
      [&](AVCodecContext* c) {
        c->width = input->biWidth;
        c->height = std::abs(input->biHeight);
        c->coded_width = c->width;
        c->coded_height = c->height;
        c->bits_per_coded_sample = input->biBitCount;
        c->codec_tag = input->biCompression;
        c->thread_count = 1;
        c->flags |= AV_CODEC_FLAG_LOW_DELAY;
        DamagedInput::RefuseDamage(c);
        const size_t extra = format_size - sizeof(BitmapInfoHeader);
        if (extra == 0) return true;
        // The context owns the codec's own data and frees it with itself.
        c->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
        if (!c->extradata) return false;
        std::memcpy(c->extradata,
                    reinterpret_cast<const uint8_t*>(input) + sizeof(BitmapInfoHeader), extra);
        c->extradata_size = int(extra);
        return true;
      },
      nullptr);
  if (!opened) return false;
  dec_format_ = std::move(format);
  dec_palette_sent_ = false;
  return true;
}

void FfmpegCodec::CloseDecoder() {
  dec_.Close();
  dec_format_.clear();
}

int32_t FfmpegCodec::Decompress(const DecompressCall& call) {
  if (!call.input || !call.input_data || !call.output || !call.output_data) return kIcErrBadParam;
  if (DecompressQuery(call.input, call.output) != kIcErrOk) return kIcErrBadFormat;
  if (!OpenDecoder(call.input)) return kIcErrInternal;
  const uint32_t out_size = FrameDataSize(*call.output);
  if (out_size > call.output_capacity) return kIcErrBadSize;

  // libavcodec reads a little past the end of a packet; give it a padded copy.
  const uint32_t size = call.input->biSizeImage;
  if (!DamagedInput::Complete(decoder_->id, static_cast<const uint8_t*>(call.input_data), size))
    return kIcErrError;
  dec_input_.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
  std::memcpy(dec_input_.data(), call.input_data, size);
  std::memset(dec_input_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  AVPacket* packet = dec_.Packet();
  AVFrame* frame = dec_.Frame();
  packet->data = dec_input_.data();
  packet->size = int(size);
  if (call.input->biBitCount <= 8 && call.input->biClrUsed > 0 && !dec_palette_sent_) {
    // Palettised streams take their colours from the header's table.
    uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side) Palette(call.input, reinterpret_cast<uint32_t*>(side));
    dec_palette_sent_ = true;
  }
  const int sent = avcodec_send_packet(dec_.Context(), packet);
  av_packet_unref(packet);
  if (sent < 0) return kIcErrError;
  const int rc = avcodec_receive_frame(dec_.Context(), frame);
  // A decoder that holds a frame back leaves the previous picture in place.
  if (rc == AVERROR(EAGAIN)) return kIcErrOk;
  if (rc < 0) return kIcErrError;
  if (!DamagedInput::Intact(frame)) {
    av_frame_unref(frame);
    return kIcErrError;
  }

  const AVPixelFormat dst = call.output->biBitCount == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
  SwsContext* sws = dec_.Scaler().Get(frame->width, frame->height, AVPixelFormat(frame->format),
                                      call.output->biWidth, std::abs(call.output->biHeight), dst);
  int32_t result = kIcErrOk;
  if (!sws) {
    result = kIcErrInternal;
  } else {
    uint8_t* planes[4];
    int strides[4];
    DibPlanes(call.output, call.output_data, planes, strides);
    if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
      result = kIcErrInternal;
  }
  av_frame_unref(frame);
  return result;
}

}  // namespace video
