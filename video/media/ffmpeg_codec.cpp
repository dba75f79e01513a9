#include "media/ffmpeg_codec.h"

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
#include "media/damaged_input.h"
#include "media/frame_scaler.h"

namespace video {
namespace {

// Larger frames are refused: an outside header must not make us allocate gigabytes.
constexpr int32_t kMaxSide = 8192;
// On the interface's scale of 0 to 10000. Stands in for a negative quality, and for the -2 that
// marks an instance with no quality chosen yet.
constexpr int32_t kDefaultQuality = 7500;

// A negative height is a top-down DIB and is allowed down to -kMaxSide. Callers take std::abs of
// the height only after this check or one that includes it.
bool UsableSize(int32_t width, int32_t height) {
  return width > 0 && width <= kMaxSide && height != 0 && height <= kMaxSide && height >= -kMaxSide;
}

// The libswscale format of an uncompressed DIB; AV_PIX_FMT_NONE when not one we take.
AVPixelFormat DibPixelFormat(const BitmapInfoHeader* h) {
  if (h->biCompression != kBiRgb) return AV_PIX_FMT_NONE;
  switch (h->biBitCount) {
    case 8: return AV_PIX_FMT_PAL8;
    case 16: return AV_PIX_FMT_RGB555LE;
    case 24: return AV_PIX_FMT_BGR24;
    case 32: return AV_PIX_FMT_BGR0;
    default: return AV_PIX_FMT_NONE;
  }
}

// The rows of a DIB as libswscale planes: a bottom-up DIB is read from its last stored row
// with a negative stride, so the picture's top row comes first.
void DibPlanes(const BitmapInfoHeader* h, const void* data, const uint8_t* planes[4], int strides[4]) {
  const int height = std::abs(h->biHeight);
  // Rows are padded to 4 bytes, and the product is taken in 64 bits. A 24-bit row 5 pixels wide
  // has 120 bits, (120 + 31) / 32 = 3 whole words plus a remainder of 55 bits, that is 4 words, so
  // the stride is 16 bytes for 15 bytes of pixels.
  const int stride = int(((int64_t(h->biWidth) * h->biBitCount + 31) / 32) * 4);
  const uint8_t* base = static_cast<const uint8_t*>(data);
  // With height 4 and stride 16 a bottom-up frame starts at base + 48 and steps by -16, which ends
  // on the first stored row.
  planes[0] = h->biHeight > 0 ? base + int64_t(stride) * (height - 1) : base;
  strides[0] = h->biHeight > 0 ? -stride : stride;
  planes[1] = planes[2] = planes[3] = nullptr;
  strides[1] = strides[2] = strides[3] = 0;
}

// The same layout for a DIB that is written to. The casts only add const for the shared
// computation; the pointers that come back point into the caller's writable buffer.
void DibPlanes(const BitmapInfoHeader* h, void* data, uint8_t* planes[4], int strides[4]) {
  DibPlanes(h, const_cast<const void*>(data), const_cast<const uint8_t**>(planes), strides);
}

// The colour table of an 8-bit DIB as libavutil's palette (0xAARRGGBB); grey without table.
void Palette(const BitmapInfoHeader* h, uint32_t palette[256]) {
  // The table starts biSize bytes into the block, not after a fixed header length, so a longer
  // header is skipped correctly. Entries are stored as B, G, R and an unused byte.
  const uint8_t* entry = reinterpret_cast<const uint8_t*>(h) + h->biSize;
  const uint32_t n = std::min<uint32_t>(h->biClrUsed, 256);
  for (uint32_t i = 0; i < 256; ++i) {
    // Without a table nothing past the header is read. Index 128 becomes 0xFF808080.
    if (h->biClrUsed == 0) {
      palette[i] = 0xFF000000u | i << 16 | i << 8 | i;
    } else if (i < n) {
      palette[i] = 0xFF000000u | uint32_t(entry[4 * i + 2]) << 16 | uint32_t(entry[4 * i + 1]) << 8 |
                   entry[4 * i];
    } else {
      // Indices past the table become opaque black, so all 256 entries are defined whatever the
      // pixels contain.
      palette[i] = 0xFF000000u;
    }
  }
}

}  // namespace

// The table is built once and lives until the program ends, which matters because each codec
// instance keeps a pointer to its entry. Several codes may share one encoder, as FMP4, XVID and
// DIVX do with mpeg4; they differ in the code written to the stream format.
const std::vector<FfmpegEncoderEntry>& FfmpegEncoders() {
  static const std::vector<FfmpegEncoderEntry> entries = {
      {MakeFourCC('M', 'J', 'P', 'G'), "mjpeg", "MJPEG", "Motion JPEG", QualityScale::kQscale, 31, 1.5, 2, 24},
      {MakeFourCC('H', '2', '6', '4'), "libx264", "H.264", "H.264 (x264)", QualityScale::kCrf, 51, 10, 2, 24},
      {MakeFourCC('V', 'P', '8', '0'), "libvpx", "VP8", "VP8 (libvpx)", QualityScale::kQuantizer, 63, 4, 2, 24},
      {MakeFourCC('V', 'P', '9', '0'), "libvpx-vp9", "VP9", "VP9 (libvpx)", QualityScale::kQuantizer, 63, 4, 2, 24},
      {MakeFourCC('F', 'M', 'P', '4'), "mpeg4", "MPEG-4", "MPEG-4 Part 2 (FMP4)", QualityScale::kQscale, 31, 1.5, 2, 24},
      {MakeFourCC('X', 'V', 'I', 'D'), "mpeg4", "MPEG-4", "MPEG-4 Part 2 (XVID)", QualityScale::kQscale, 31, 1.5, 2, 24},
      {MakeFourCC('D', 'I', 'V', 'X'), "mpeg4", "MPEG-4", "MPEG-4 Part 2 (DIVX)", QualityScale::kQscale, 31, 1.5, 2, 24},
      {MakeFourCC('m', 's', 'v', 'c'), "msvideo1", "MS Video 1", "Microsoft Video 1", QualityScale::kNone, 0, 0, 4, 16},
      {MakeFourCC('C', 'R', 'A', 'M'), "msvideo1", "MS Video 1", "Microsoft Video 1 (CRAM)", QualityScale::kNone, 0, 0, 4, 16},
      {MakeFourCC('H', 'F', 'Y', 'U'), "huffyuv", "HuffYUV", "HuffYUV (lossless)", QualityScale::kNone, 0, 0, 2, 0, "bgra"},
      {MakeFourCC('F', 'F', 'V', '1'), "ffv1", "FFV1", "FFV1 (lossless)", QualityScale::kNone, 0, 0, 2, 0, "bgr0"},
      {MakeFourCC('c', 'v', 'i', 'd'), "cinepak", "Cinepak", "Cinepak", QualityScale::kQscale, 31, 1.5, 4, 24},
  };
  return entries;
}

double FfmpegCodec::ScaleQuality(const FfmpegEncoderEntry& entry, int32_t quality) {
  if (quality < 0) quality = kDefaultQuality;  // the "default quality" of the codec interface
  quality = std::min<int32_t>(quality, 10000);
  // Linear between the two ends, where worst may be the larger number because a lower quantiser
  // means a better picture. With worst 31 and best 1.5, quality 7500 gives 31 - 29.5 * 0.75 =
  // 8.875; with 51 and 10 it gives 20.25.
  return entry.worst + (entry.best - entry.worst) * (quality / 10000.0);
}

// Keeps the address of `entry`, not a copy, so the entry must outlive the instance. The decoder
// may be null, in which case the decompress steps answer kIcErrUnsupported or an error.
FfmpegCodec::FfmpegCodec(const FfmpegEncoderEntry& entry, const AVCodec* encoder, const AVCodec* decoder)
    : entry_(&entry), fourcc_(entry.fourcc), encoder_(encoder), decoder_(decoder) {}

// A decode-only instance: it has no encoder entry, and the compress steps test for that before
// they touch the encoder.
FfmpegCodec::FfmpegCodec(uint32_t fourcc, const AVCodec* decoder) : fourcc_(fourcc), decoder_(decoder) {}

FfmpegCodec::~FfmpegCodec() {
  CloseEncoder();
  CloseDecoder();
}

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
  // The encoders need sides that are multiples of a small block: with a multiple of 4, a width of
  // 322 leaves 2 and is refused. Frames are not padded or cropped to fit.
  const int m = entry_->size_multiple;
  if (input->biWidth % m != 0 || std::abs(input->biHeight) % m != 0) return kIcErrBadFormat;
  if (output) {
    if (output->biCompression != fourcc_ && output->biCompression != entry_->fourcc) return kIcErrBadFormat;
    // Only the magnitude of the height is compared, since a top-down input still yields a format
    // with positive height.
    if (output->biWidth != input->biWidth || std::abs(output->biHeight) != std::abs(input->biHeight))
      return kIcErrBadFormat;
  }
  return kIcErrOk;
}

int32_t FfmpegCodec::CompressGetFormatSize(const BitmapInfoHeader* input) {
  if (CompressQuery(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  // The codec's own data (for example HuffYUV's tables) follows the header.
  if (!OpenEncoder(input->biWidth, std::abs(input->biHeight), enc_quality_ == -2 ? kDefaultQuality : enc_quality_))
    return kIcErrInternal;
  return int32_t(sizeof(BitmapInfoHeader)) + enc_->extradata_size;
}

int32_t FfmpegCodec::CompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) {
  // Must come first: it validates the input and leaves enc_ open, and the lines below read the bit
  // depth and extradata from it.
  const int32_t size = CompressGetFormatSize(input);
  if (size < 0) return size;
  if (!output) return kIcErrBadParam;
  BitmapInfoHeader h;
  h.biSize = uint32_t(size);
  h.biWidth = input->biWidth;
  h.biHeight = std::abs(input->biHeight);
  h.biPlanes = 1;
  // A fixed depth from the table wins; a 0 there takes the depth the encoder reports, or 24 when
  // it reports none.
  h.biBitCount = entry_->bit_count ? entry_->bit_count
                 : enc_->bits_per_coded_sample > 0 ? uint16_t(enc_->bits_per_coded_sample)
                                                   : uint16_t(24);
  h.biCompression = fourcc_;
  h.biSizeImage = 0;
  // Writes the header and then the extradata, together exactly biSize bytes. The caller's block
  // must hold the size returned by CompressGetFormatSize.
  std::memcpy(output, &h, sizeof h);
  if (enc_->extradata_size > 0)
    std::memcpy(reinterpret_cast<uint8_t*>(output) + sizeof h, enc_->extradata, enc_->extradata_size);
  return kIcErrOk;
}

int32_t FfmpegCodec::CompressGetSize(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  if (CompressQuery(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  // Room for the worst case of any of the encoders: several bytes per pixel plus headers.
  const int64_t pixels = int64_t(input->biWidth) * std::abs(input->biHeight);
  // A 640 x 480 frame gets 307200 * 6 + 65536 = 1908736 bytes. With both sides at most 8192 the
  // sum stays near 403 million, well inside int32_t.
  return int32_t(std::min<int64_t>(pixels * 6 + 65536, INT32_MAX));
}

int32_t FfmpegCodec::CompressBegin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  if (CompressQuery(input, output) != kIcErrOk) return kIcErrBadFormat;
  if (!OpenEncoder(input->biWidth, std::abs(input->biHeight), enc_quality_ == -2 ? kDefaultQuality : enc_quality_))
    return kIcErrInternal;
  return kIcErrOk;
}

int32_t FfmpegCodec::CompressEnd() {
  CloseEncoder();
  return kIcErrOk;
}

bool FfmpegCodec::OpenEncoder(int width, int height, int32_t quality) {
  // An encoder with the same settings is kept together with its reference frames. Any difference
  // closes it, and the new one starts a new stream.
  if (enc_ && enc_width_ == width && enc_height_ == height && enc_quality_ == quality) return true;
  CloseEncoder();
  enc_ = avcodec_alloc_context3(encoder_);
  if (!enc_) return false;
  enc_->width = width;
  enc_->height = height;
  // The encoder's first listed format is the default; the loop below replaces it only when the
  // wanted format is in the list, so an encoder is not given a format it does not offer.
  enc_->pix_fmt = encoder_->pix_fmts ? encoder_->pix_fmts[0] : AV_PIX_FMT_YUV420P;
  // Lossless codecs take RGB as it is, where they can.
  if (entry_->pixel_format && encoder_->pix_fmts) {
    const AVPixelFormat wanted = av_get_pix_fmt(entry_->pixel_format);
    for (const AVPixelFormat* f = encoder_->pix_fmts; *f != AV_PIX_FMT_NONE; ++f)
      if (*f == wanted) enc_->pix_fmt = wanted;
  }
  enc_->time_base = AVRational{1, 25};
  enc_->framerate = AVRational{25, 1};
  // B-frames would make the encoder hold frames back and reorder them, while Compress must return
  // one packet for each input frame.
  enc_->max_b_frames = 0;
  // Key frames come when the caller asks for them.
  enc_->gop_size = 600;
  enc_->codec_tag = fourcc_;
  enc_->thread_count = 1;
  AVDictionary* options = nullptr;
  const double q = ScaleQuality(*entry_, quality);
  switch (entry_->scale) {
    case QualityScale::kQscale:
      enc_->flags |= AV_CODEC_FLAG_QSCALE;
      // libavcodec takes this quality in lambda units, FF_QP2LAMBDA (118) for each quantiser step:
      // 8.875 becomes 1047.
      enc_->global_quality = int(std::lround(q * FF_QP2LAMBDA));
      break;
    case QualityScale::kCrf:
      av_dict_set(&options, "crf", std::to_string(q).c_str(), 0);
      break;
    case QualityScale::kQuantizer:
      // Equal limits pin the quantiser. For VP8 at quality 7500 that is 63 - 59 * 0.75 = 18.75,
      // rounded to 19.
      enc_->qmin = enc_->qmax = int(std::lround(q));
      enc_->bit_rate = 0;
      break;
    case QualityScale::kNone:
      break;
  }
  const std::string name = encoder_->name;
  if (name == "libx264") {
    // Slice threads keep one output per input; parameter sets go into every key frame.
    enc_->thread_count = 0;
    enc_->thread_type = FF_THREAD_SLICE;
    av_dict_set(&options, "preset", "ultrafast", 0);
    av_dict_set(&options, "tune", "zerolatency", 0);
    av_dict_set(&options, "forced-idr", "1", 0);
    av_dict_set(&options, "x264-params", "keyint=infinite:scenecut=0:repeat-headers=1", 0);
  } else if (name == "libvpx" || name == "libvpx-vp9") {
    // Pushes the encoder's own key frames out of reach, so that they come from the caller's
    // requests. Zero lag and no alternate reference frames keep the packet of each frame available
    // at once.
    enc_->gop_size = 1 << 30;
    enc_->keyint_min = 1 << 30;
    av_dict_set(&options, "deadline", "realtime", 0);
    av_dict_set(&options, "lag-in-frames", "0", 0);
    av_dict_set(&options, "auto-alt-ref", "0", 0);
    av_dict_set(&options, "cpu-used", name == "libvpx" ? "16" : "8", 0);
    enc_->bit_rate = 100'000'000;  // the quantiser range decides, not the rate
  }
  // Options the encoder does not recognise stay in the dictionary instead of failing the call, so
  // it is freed on both outcomes.
  const int rc = avcodec_open2(enc_, encoder_, &options);
  av_dict_free(&options);
  if (rc < 0) {
    avcodec_free_context(&enc_);
    return false;
  }
  enc_frame_ = av_frame_alloc();
  enc_packet_ = av_packet_alloc();
  if (!enc_frame_ || !enc_packet_) {
    CloseEncoder();
    return false;
  }
  enc_frame_->format = enc_->pix_fmt;
  enc_frame_->width = width;
  enc_frame_->height = height;
  // The format and size must be set before this call, which derives the buffer layout from them.
  if (av_frame_get_buffer(enc_frame_, 0) < 0) {
    CloseEncoder();
    return false;
  }
  // Recorded only once everything is open, since the reuse test at the top relies on these three
  // values.
  enc_width_ = width;
  enc_height_ = height;
  enc_quality_ = quality;
  return true;
}

// The libav free functions accept null and reset the pointers, so this also serves half-open and
// never-opened encoders. enc_quality_ and next_pts_ are left alone: a later CompressBegin reopens
// with the last quality, and timestamps keep rising.
void FfmpegCodec::CloseEncoder() {
  avcodec_free_context(&enc_);
  av_frame_free(&enc_frame_);
  av_packet_free(&enc_packet_);
  enc_scaler_.reset();
  enc_width_ = enc_height_ = 0;
}

// Brings an open encoder to a new quality in the way its scale permits. enc_quality_ changes only
// when the new value has taken effect, so a change that had to wait is still seen as a difference
// on the next call.
int32_t FfmpegCodec::ApplyQuality(int32_t quality, bool key_frame) {
  if (entry_->scale == QualityScale::kNone || quality == enc_quality_) return kIcErrOk;
  const double q = ScaleQuality(*entry_, quality);
  switch (entry_->scale) {
    case QualityScale::kQscale:
      enc_->global_quality = int(std::lround(q * FF_QP2LAMBDA));
      enc_quality_ = quality;
      break;
    case QualityScale::kCrf:
      // libx264 reconfigures itself when the rate factor changes between frames.
      if (av_opt_set_double(enc_->priv_data, "crf", q, 0) < 0) return kIcErrInternal;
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
  const bool widen = FrameScaler::IsFullRangeYuv(enc_->pix_fmt);
  const AVPixelFormat target = widen ? FrameScaler::LimitedTwin(enc_->pix_fmt) : enc_->pix_fmt;
  if (!enc_scaler_) enc_scaler_ = std::make_unique<FrameScaler>();
  SwsContext* sws = enc_scaler_->Get(input->biWidth, std::abs(input->biHeight), src, enc_width_,
                                     enc_height_, target);
  if (!sws) return false;
  const uint8_t* planes[4];
  int strides[4];
  DibPlanes(input, data, planes, strides);
  uint32_t palette[256];
  // libswscale reads the colours of PAL8 from the second plane. The local array is enough because
  // sws_scale finishes with it before this function returns.
  if (src == AV_PIX_FMT_PAL8) {
    Palette(input, palette);
    planes[1] = reinterpret_cast<const uint8_t*>(palette);
    strides[1] = 0;
  }
  // The encoder may still hold a reference to the previous picture's buffer. This gives the frame
  // a buffer of its own in that case, so a reference frame is not overwritten.
  if (av_frame_make_writable(enc_frame_) < 0) return false;
  if (sws_scale(sws, planes, strides, 0, std::abs(input->biHeight), enc_frame_->data, enc_frame_->linesize) <= 0)
    return false;
  // The limited-range samples are stretched in place, so this has to follow the conversion.
  if (widen) FrameScaler::WidenToFullRange(enc_frame_->data, enc_frame_->linesize, enc_width_, enc_height_, target);
  return true;
}

int32_t FfmpegCodec::EncodeOne(const CompressCall& call, bool key) {
  if (!ConvertInput(call.input, call.input_data)) return kIcErrInternal;
  enc_frame_->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  enc_frame_->key_frame = key ? 1 : 0;
  // Every attempt takes a fresh timestamp, including the second one after a restart, because
  // encoders expect them to increase.
  enc_frame_->pts = next_pts_++;
  // The per-frame value carries a quality change made by ApplyQuality into this frame.
  if (entry_->scale == QualityScale::kQscale) enc_frame_->quality = enc_->global_quality;
  if (avcodec_send_frame(enc_, enc_frame_) < 0) return kIcErrError;
  // Low-latency set-up: the packet for this frame is ready now.
  if (avcodec_receive_packet(enc_, enc_packet_) < 0) return kIcErrError;
  return kIcErrOk;
}

int32_t FfmpegCodec::Compress(const CompressCall& call) {
  if (!entry_ || !call.input || !call.input_data || !call.output || !call.output_data)
    return kIcErrBadParam;
  if (CompressQuery(call.input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  const bool key = (call.flags & kIcCompressKeyFrame) != 0;
  if (!enc_ && !OpenEncoder(call.input->biWidth, std::abs(call.input->biHeight), call.quality))
    return kIcErrInternal;
  if (enc_width_ != call.input->biWidth || enc_height_ != std::abs(call.input->biHeight))
    return kIcErrBadFormat;
  if (int32_t rc = ApplyQuality(call.quality, key); rc != kIcErrOk) return rc;
  int32_t rc = EncodeOne(call, key);
  if (rc == kIcErrOk && key && !(enc_packet_->flags & AV_PKT_FLAG_KEY)) {
    // An encoder that keeps its own key-frame rhythm is started afresh: its first frame is key.
    av_packet_unref(enc_packet_);
    const int32_t quality = enc_quality_;
    CloseEncoder();
    if (!OpenEncoder(call.input->biWidth, std::abs(call.input->biHeight), quality)) return kIcErrInternal;
    rc = EncodeOne(call, key);
  }
  if (rc != kIcErrOk) return rc;
  int32_t result = kIcErrOk;
  // MJPG frames go out sealed, so that a receiver can tell a damaged one.
  size_t written = 0;
  if (!DamagedInput::Seal(enc_->codec_id, enc_packet_->data, size_t(enc_packet_->size),
                          static_cast<uint8_t*>(call.output_data), call.output_capacity, written)) {
    result = kIcErrBadSize;
  } else {
    call.output->biSizeImage = uint32_t(written);
    if (call.out_flags) *call.out_flags = (enc_packet_->flags & AV_PKT_FLAG_KEY) ? kAviIfKeyFrame : 0;
  }
  av_packet_unref(enc_packet_);
  return result;
}

// ---- decompression ----

int32_t FfmpegCodec::DecompressQuery(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  if (!decoder_) return kIcErrUnsupported;
  if (!input || input->biSize < sizeof(BitmapInfoHeader)) return kIcErrBadParam;
  // Input that is already uncompressed is refused, so a raw DIB is not handed to a decoder.
  if (input->biCompression == kBiRgb || input->biCompression == kBiBitfields) return kIcErrBadFormat;
  if (!UsableSize(input->biWidth, input->biHeight)) return kIcErrBadFormat;
  if (output) {
    // Pictures are delivered in 24 or 32 bits only; the choice of destination format in Decompress
    // relies on this.
    if (output->biCompression != kBiRgb || (output->biBitCount != 24 && output->biBitCount != 32))
      return kIcErrBadFormat;
    if (output->biWidth != input->biWidth || std::abs(output->biHeight) != std::abs(input->biHeight))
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

int32_t FfmpegCodec::DecompressBegin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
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
  if (dec_ && dec_format_ == format) return true;
  CloseDecoder();
  dec_ = avcodec_alloc_context3(decoder_);
  if (!dec_) return false;
  dec_->width = input->biWidth;
  dec_->height = std::abs(input->biHeight);
  dec_->coded_width = dec_->width;
  dec_->coded_height = dec_->height;
  dec_->bits_per_coded_sample = input->biBitCount;
  dec_->codec_tag = input->biCompression;
  dec_->thread_count = 1;
  dec_->flags |= AV_CODEC_FLAG_LOW_DELAY;
  DamagedInput::RefuseDamage(dec_);
  const size_t extra = format_size - sizeof(BitmapInfoHeader);
  if (extra > 0) {
    dec_->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
    if (!dec_->extradata) {
      CloseDecoder();
      return false;
    }
    std::memcpy(dec_->extradata, reinterpret_cast<const uint8_t*>(input) + sizeof(BitmapInfoHeader), extra);
    dec_->extradata_size = int(extra);
  }
  if (avcodec_open2(dec_, decoder_, nullptr) < 0) {
    CloseDecoder();
    return false;
  }
  dec_frame_ = av_frame_alloc();
  dec_packet_ = av_packet_alloc();
  if (!dec_frame_ || !dec_packet_) {
    CloseDecoder();
    return false;
  }
  dec_format_ = std::move(format);
  dec_palette_sent_ = false;
  return true;
}

void FfmpegCodec::CloseDecoder() {
  avcodec_free_context(&dec_);
  av_frame_free(&dec_frame_);
  av_packet_free(&dec_packet_);
  dec_scaler_.reset();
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
  dec_packet_->data = dec_input_.data();
  dec_packet_->size = int(size);
  if (call.input->biBitCount <= 8 && call.input->biClrUsed > 0 && !dec_palette_sent_) {
    // Palettised streams take their colours from the header's table.
    uint8_t* side = av_packet_new_side_data(dec_packet_, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side) Palette(call.input, reinterpret_cast<uint32_t*>(side));
    dec_palette_sent_ = true;
  }
  const int sent = avcodec_send_packet(dec_, dec_packet_);
  av_packet_unref(dec_packet_);
  if (sent < 0) return kIcErrError;
  const int rc = avcodec_receive_frame(dec_, dec_frame_);
  // A decoder that holds a frame back leaves the previous picture in place.
  if (rc == AVERROR(EAGAIN)) return kIcErrOk;
  if (rc < 0) return kIcErrError;
  if (!DamagedInput::Intact(dec_frame_)) {
    av_frame_unref(dec_frame_);
    return kIcErrError;
  }

  const AVPixelFormat dst = call.output->biBitCount == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
  if (!dec_scaler_) dec_scaler_ = std::make_unique<FrameScaler>();
  SwsContext* sws = dec_scaler_->Get(dec_frame_->width, dec_frame_->height, AVPixelFormat(dec_frame_->format),
                                     call.output->biWidth, std::abs(call.output->biHeight), dst);
  int32_t result = kIcErrOk;
  if (!sws) {
    result = kIcErrInternal;
  } else {
    uint8_t* planes[4];
    int strides[4];
    DibPlanes(call.output, call.output_data, planes, strides);
    if (sws_scale(sws, dec_frame_->data, dec_frame_->linesize, 0, dec_frame_->height, planes, strides) <= 0)
      result = kIcErrInternal;
  }
  av_frame_unref(dec_frame_);
  return result;
}

}  // namespace video
