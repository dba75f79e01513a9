#include "media/codec/ffmpeg_decoder.h"

#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libswscale/swscale.h>
}

#include "frame/frame_rules.h"
#include "media/codec/damaged_input.h"
#include "media/codec/ffmpeg_dib.h"

namespace video {

int32_t FfmpegDecoder::Query(const BitmapInfoHeader* input, const BitmapInfoHeader* output) const {
  if (!input || input->biSize < sizeof(BitmapInfoHeader)) return kIcErrBadParam;
  if (input->biCompression == kBiRgb || input->biCompression == kBiBitfields)
    return kIcErrBadFormat;
  if (!FfmpegUsableSize(input->biWidth, input->biHeight)) return kIcErrBadFormat;
  if (output) {
    if (output->biCompression != kBiRgb || (output->biBitCount != 24 && output->biBitCount != 32))
      return kIcErrBadFormat;
    if (output->biWidth != input->biWidth ||
        std::abs(output->biHeight) != std::abs(input->biHeight))
      return kIcErrBadFormat;
  }
  return kIcErrOk;
}

int32_t FfmpegDecoder::GetFormatSize(const BitmapInfoHeader* input) const {
  if (Query(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
  return int32_t(sizeof(BitmapInfoHeader));
}

int32_t FfmpegDecoder::GetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) const {
  if (Query(input, nullptr) != kIcErrOk) return kIcErrBadFormat;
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

int32_t FfmpegDecoder::Begin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  if (Query(input, output) != kIcErrOk) return kIcErrBadFormat;
  return Open(input) ? kIcErrOk : kIcErrInternal;
}

bool FfmpegDecoder::Open(const BitmapInfoHeader* input) {
  // The same stream format, whatever this frame's compressed size.
  const size_t format_size = input->biSize;
  std::vector<uint8_t> format(reinterpret_cast<const uint8_t*>(input),
                              reinterpret_cast<const uint8_t*>(input) + format_size);
  reinterpret_cast<BitmapInfoHeader*>(format.data())->biSizeImage = 0;
  if (side_.IsOpen() && format_ == format) return true;
  Close();
  const bool opened = side_.Open(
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
  format_ = std::move(format);
  palette_sent_ = false;
  pictured_ = false;
  return true;
}

void FfmpegDecoder::Close() {
  side_.Close();
  format_.clear();
}

bool FfmpegDecoder::Send(const DecompressCall& call) {
  // libavcodec reads a little past the end of a packet; give it a padded copy.
  const uint32_t size = call.input->biSizeImage;
  input_.resize(size_t(size) + AV_INPUT_BUFFER_PADDING_SIZE);
  std::memcpy(input_.data(), call.input_data, size);
  std::memset(input_.data() + size, 0, AV_INPUT_BUFFER_PADDING_SIZE);
  AVPacket* packet = side_.Packet();
  packet->data = input_.data();
  packet->size = int(size);
  if (call.input->biBitCount <= 8 && call.input->biClrUsed > 0 && !palette_sent_) {
    // Palettised streams take their colours from the header's table.
    uint8_t* side = av_packet_new_side_data(packet, AV_PKT_DATA_PALETTE, AVPALETTE_SIZE);
    if (side) DibPalette(call.input, reinterpret_cast<uint32_t*>(side));
    palette_sent_ = true;
  }
  const int sent = avcodec_send_packet(side_.Context(), packet);
  av_packet_unref(packet);
  return sent >= 0;
}

int32_t FfmpegDecoder::Convert(const DecompressCall& call) {
  AVFrame* frame = side_.Frame();
  const AVPixelFormat dst = call.output->biBitCount == 32 ? AV_PIX_FMT_BGR0 : AV_PIX_FMT_BGR24;
  SwsContext* sws = side_.Scaler().Get(frame->width, frame->height, AVPixelFormat(frame->format),
                                       call.output->biWidth, std::abs(call.output->biHeight), dst);
  if (!sws) return kIcErrInternal;
  uint8_t* planes[4];
  int strides[4];
  DibPlanes(call.output, call.output_data, planes, strides);
  if (sws_scale(sws, frame->data, frame->linesize, 0, frame->height, planes, strides) <= 0)
    return kIcErrInternal;
  return kIcErrOk;
}

int32_t FfmpegDecoder::Decompress(const DecompressCall& call) {
  if (!call.input || !call.input_data || !call.output || !call.output_data) return kIcErrBadParam;
  if (Query(call.input, call.output) != kIcErrOk) return kIcErrBadFormat;
  if (!Open(call.input)) return kIcErrInternal;
  if (FrameDataSize(*call.output) > call.output_capacity) return kIcErrBadSize;
  if (!DamagedInput::Complete(side_.Context(), static_cast<const uint8_t*>(call.input_data),
                              call.input->biSizeImage))
    return kIcErrError;
  if (!Send(call)) return kIcErrError;
  AVFrame* frame = side_.Frame();
  const int rc = avcodec_receive_frame(side_.Context(), frame);
  // A decoder that holds a frame back leaves the previous picture in place; before its first
  // picture there is none to leave, and the frame has shown nothing.
  if (rc == AVERROR(EAGAIN)) return pictured_ ? kIcErrOk : kIcErrError;
  if (rc < 0) return kIcErrError;
  const int32_t result = DamagedInput::Intact(frame) ? Convert(call) : kIcErrError;
  av_frame_unref(frame);
  if (result == kIcErrOk) pictured_ = true;
  return result;
}

}  // namespace video
