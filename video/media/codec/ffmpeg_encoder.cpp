#include "media/codec/ffmpeg_encoder.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "media/codec/damaged_input.h"
#include "media/codec/ffmpeg_dib.h"
#include "media/core/frame_scaler.h"

namespace video {

int32_t FfmpegEncoder::Query(const BitmapInfoHeader* input, const BitmapInfoHeader* output) const {
  if (!input || input->biSize < sizeof(BitmapInfoHeader)) return kIcErrBadParam;
  if (DibPixelFormat(input) == AV_PIX_FMT_NONE) return kIcErrBadFormat;
  if (!FfmpegUsableSize(input->biWidth, input->biHeight)) return kIcErrBadFormat;
  const int m = entry_.size_multiple;
  if (input->biWidth % m != 0 || std::abs(input->biHeight) % m != 0) return kIcErrBadFormat;
  if (output) {
    if (output->biCompression != entry_.fourcc) return kIcErrBadFormat;
    if (output->biWidth != input->biWidth ||
        std::abs(output->biHeight) != std::abs(input->biHeight))
      return kIcErrBadFormat;
  }
  return kIcErrOk;
}

int32_t FfmpegEncoder::CurrentQuality() const {
  return quality_ == -2 ? kFfmpegDefaultQuality : quality_;
}

int32_t FfmpegEncoder::GetFormatSize(const BitmapInfoHeader* input) {
  if (Query(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  // The codec's own data (for example HuffYUV's tables) follows the header.
  if (!Open(input->biWidth, std::abs(input->biHeight), CurrentQuality())) return kIcErrInternal;
  return int32_t(sizeof(BitmapInfoHeader)) + side_.Context()->extradata_size;
}

int32_t FfmpegEncoder::GetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) {
  const int32_t size = GetFormatSize(input);
  if (size < 0) return size;
  if (!output) return kIcErrBadParam;
  const AVCodecContext* c = side_.Context();
  BitmapInfoHeader h;
  h.biSize = uint32_t(size);
  h.biWidth = input->biWidth;
  h.biHeight = std::abs(input->biHeight);
  h.biPlanes = 1;
  h.biBitCount = entry_.bit_count               ? entry_.bit_count
                 : c->bits_per_coded_sample > 0 ? uint16_t(c->bits_per_coded_sample)
                                                : uint16_t(24);
  h.biCompression = entry_.fourcc;
  h.biSizeImage = 0;
  std::memcpy(output, &h, sizeof h);
  if (c->extradata_size > 0)
    std::memcpy(reinterpret_cast<uint8_t*>(output) + sizeof h, c->extradata, c->extradata_size);
  return kIcErrOk;
}

int32_t FfmpegEncoder::GetSize(const BitmapInfoHeader* input) const {
  if (Query(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  // Room for the worst case of any of the encoders: several bytes per pixel plus headers.
  const int64_t pixels = int64_t(input->biWidth) * std::abs(input->biHeight);
  return int32_t(std::min<int64_t>(pixels * 6 + 65536, INT32_MAX));
}

int32_t FfmpegEncoder::Begin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  if (Query(input, output) != kIcErrOk) return kIcErrBadFormat;
  if (!Open(input->biWidth, std::abs(input->biHeight), CurrentQuality())) return kIcErrInternal;
  return kIcErrOk;
}

bool FfmpegEncoder::Open(int width, int height, int32_t quality) {
  if (side_.IsOpen() && width_ == width && height_ == height && quality_ == quality) return true;
  Close();
  AVDictionary* options = nullptr;
  const bool opened = side_.Open(
      encoder_,
      [&](AVCodecContext* c) {
        ConfigureEncoder(c, &options, entry_, encoder_, width, height, quality);
        return true;
      },
      &options);
  av_dict_free(&options);
  if (!opened) return false;
  AVFrame* frame = side_.Frame();
  frame->format = side_.Context()->pix_fmt;
  frame->width = width;
  frame->height = height;
  if (av_frame_get_buffer(frame, 0) < 0) {
    Close();
    return false;
  }
  width_ = width;
  height_ = height;
  quality_ = quality;
  return true;
}

void FfmpegEncoder::Close() {
  side_.Close();
  width_ = height_ = 0;
}

int32_t FfmpegEncoder::ApplyQuality(int32_t quality, bool key_frame) {
  if (entry_.scale == QualityScale::kNone || quality == quality_) return kIcErrOk;
  const double q = ScaleQuality(entry_, quality);
  switch (entry_.scale) {
    case QualityScale::kQscale:
      side_.Context()->global_quality = int(std::lround(q * FF_QP2LAMBDA));
      quality_ = quality;
      break;
    case QualityScale::kCrf:
      // libx264 reconfigures itself when the rate factor changes between frames.
      if (av_opt_set_double(side_.Context()->priv_data, "crf", q, 0) < 0) return kIcErrInternal;
      quality_ = quality;
      break;
    case QualityScale::kQuantizer:
      // The quantiser range is fixed once the encoder is open; a new encoder starts with the
      // next key frame, where the stream may restart anyway.
      if (key_frame && !Open(width_, height_, quality)) return kIcErrInternal;
      break;
    case QualityScale::kNone:
      break;
  }
  return kIcErrOk;
}

bool FfmpegEncoder::ConvertInput(const BitmapInfoHeader* input, const void* data) {
  const AVPixelFormat src = DibPixelFormat(input);
  // Full-range targets (the JPEG formats) are reached through their limited-range twin.
  const AVPixelFormat encoded = side_.Context()->pix_fmt;
  const bool widen = FrameScaler::IsFullRangeYuv(encoded);
  const AVPixelFormat target = widen ? FrameScaler::LimitedTwin(encoded) : encoded;
  SwsContext* sws =
      side_.Scaler().Get(input->biWidth, std::abs(input->biHeight), src, width_, height_, target);
  if (!sws) return false;
  const uint8_t* planes[4];
  int strides[4];
  DibPlanes(input, data, planes, strides);
  uint32_t palette[256];
  if (src == AV_PIX_FMT_PAL8) {
    DibPalette(input, palette);
    planes[1] = reinterpret_cast<const uint8_t*>(palette);
    strides[1] = 0;
  }
  AVFrame* frame = side_.Frame();
  if (av_frame_make_writable(frame) < 0) return false;
  if (sws_scale(sws, planes, strides, 0, std::abs(input->biHeight), frame->data, frame->linesize) <=
      0)
    return false;
  if (widen) FrameScaler::WidenToFullRange(frame->data, frame->linesize, width_, height_, target);
  return true;
}

int32_t FfmpegEncoder::EncodeOne(const CompressCall& call, bool key) {
  if (!ConvertInput(call.input, call.input_data)) return kIcErrInternal;
  AVCodecContext* c = side_.Context();
  AVFrame* frame = side_.Frame();
  frame->pict_type = key ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
  frame->key_frame = key ? 1 : 0;
  frame->pts = next_pts_++;
  if (entry_.scale == QualityScale::kQscale) frame->quality = c->global_quality;
  if (avcodec_send_frame(c, frame) < 0) return kIcErrError;
  // Low-latency set-up: the packet for this frame is ready now.
  if (avcodec_receive_packet(c, side_.Packet()) < 0) return kIcErrError;
  return kIcErrOk;
}

int32_t FfmpegEncoder::EncodeWithKey(const CompressCall& call, bool key) {
  const int32_t rc = EncodeOne(call, key);
  if (rc != kIcErrOk || !key || (side_.Packet()->flags & AV_PKT_FLAG_KEY)) return rc;
  // An encoder that keeps its own key-frame rhythm is started afresh: its first frame is key.
  av_packet_unref(side_.Packet());
  const int32_t quality = quality_;
  Close();
  if (!Open(call.input->biWidth, std::abs(call.input->biHeight), quality)) return kIcErrInternal;
  return EncodeOne(call, key);
}

int32_t FfmpegEncoder::Compress(const CompressCall& call) {
  if (!call.input || !call.input_data || !call.output || !call.output_data) return kIcErrBadParam;
  if (Query(call.input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  const bool key = (call.flags & kIcCompressKeyFrame) != 0;
  if (!side_.IsOpen() && !Open(call.input->biWidth, std::abs(call.input->biHeight), call.quality))
    return kIcErrInternal;
  if (width_ != call.input->biWidth || height_ != std::abs(call.input->biHeight))
    return kIcErrBadFormat;
  if (int32_t rc = ApplyQuality(call.quality, key); rc != kIcErrOk) return rc;
  if (int32_t rc = EncodeWithKey(call, key); rc != kIcErrOk) return rc;
  AVPacket* packet = side_.Packet();
  int32_t result = kIcErrOk;
  size_t written = 0;
  if (!DamagedInput::Seal(side_.Context()->codec_id, packet->data, size_t(packet->size),
                          static_cast<uint8_t*>(call.output_data), call.output_capacity, written)) {
    result = kIcErrBadSize;
  } else {
    call.output->biSizeImage = uint32_t(written);
    if (call.out_flags) *call.out_flags = (packet->flags & AV_PKT_FLAG_KEY) ? kAviIfKeyFrame : 0;
  }
  av_packet_unref(packet);
  return result;
}

}  // namespace video
