#include "media/codec/ffmpeg_codec.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace video {

FfmpegCodec::FfmpegCodec(const FfmpegEncoderEntry& entry, const AVCodec* encoder,
                         const AVCodec* decoder)
    : fourcc_(entry.fourcc) {
  encoder_.emplace(entry, encoder);
  if (decoder) decoder_.emplace(decoder);
}

FfmpegCodec::FfmpegCodec(uint32_t fourcc, const AVCodec* decoder) : fourcc_(fourcc) {
  if (decoder) decoder_.emplace(decoder);
}

// Both sides free themselves.
FfmpegCodec::~FfmpegCodec() = default;

CodecInfo FfmpegCodec::Info() {
  CodecInfo info;
  info.fourcc = fourcc_;
  if (encoder_) {
    info.name = encoder_->entry().name;
    info.description = encoder_->entry().description;
    // libavcodec encoders keep their own reference frames.
    info.flags = kVidcfTemporal | kVidcfFastTemporalC;
    if (encoder_->entry().scale != QualityScale::kNone) info.flags |= kVidcfQuality;
    info.can_compress = true;
  } else if (decoder_) {
    const AVCodec* codec = decoder_->codec();
    info.name = codec->name;
    info.description = codec->long_name ? codec->long_name : codec->name;
  }
  info.can_decompress = decoder_.has_value();
  return info;
}

// ---- compression: a decompressor knows none of it ----

int32_t FfmpegCodec::CompressQuery(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  return encoder_ ? encoder_->Query(input, output) : kIcErrUnsupported;
}

int32_t FfmpegCodec::CompressGetFormatSize(const BitmapInfoHeader* input) {
  return encoder_ ? encoder_->GetFormatSize(input) : kIcErrBadFormat;
}

int32_t FfmpegCodec::CompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) {
  return encoder_ ? encoder_->GetFormat(input, output) : kIcErrBadFormat;
}

int32_t FfmpegCodec::CompressGetSize(const BitmapInfoHeader* input,
                                     const BitmapInfoHeader* output) {
  return encoder_ ? encoder_->GetSize(input) : kIcErrBadFormat;
}

int32_t FfmpegCodec::CompressBegin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) {
  return encoder_ ? encoder_->Begin(input, output) : kIcErrBadFormat;
}

int32_t FfmpegCodec::Compress(const CompressCall& call) {
  return encoder_ ? encoder_->Compress(call) : kIcErrBadParam;
}

int32_t FfmpegCodec::CompressEnd() {
  if (encoder_) encoder_->End();
  return kIcErrOk;
}

// ---- decompression: a compressor without a decoder of its code knows none of it ----

int32_t FfmpegCodec::DecompressQuery(const BitmapInfoHeader* input,
                                     const BitmapInfoHeader* output) {
  return decoder_ ? decoder_->Query(input, output) : kIcErrUnsupported;
}

int32_t FfmpegCodec::DecompressGetFormatSize(const BitmapInfoHeader* input) {
  return decoder_ ? decoder_->GetFormatSize(input) : kIcErrBadFormat;
}

int32_t FfmpegCodec::DecompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) {
  return decoder_ ? decoder_->GetFormat(input, output) : kIcErrBadFormat;
}

int32_t FfmpegCodec::DecompressBegin(const BitmapInfoHeader* input,
                                     const BitmapInfoHeader* output) {
  return decoder_ ? decoder_->Begin(input, output) : kIcErrBadFormat;
}

int32_t FfmpegCodec::Decompress(const DecompressCall& call) {
  if (decoder_) return decoder_->Decompress(call);
  if (!call.input || !call.input_data || !call.output || !call.output_data) return kIcErrBadParam;
  return kIcErrBadFormat;
}

int32_t FfmpegCodec::DecompressEnd() {
  if (decoder_) decoder_->End();
  return kIcErrOk;
}

}  // namespace video
