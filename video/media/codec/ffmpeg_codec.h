#pragma once
// One FFmpeg codec behind the codec steps of CodecInstance: a compressor has an FfmpegEncoder
// (and the decoder of its code, when libavcodec has one), a decompressor only an FfmpegDecoder.
// The steps of a side the codec does not have answer as an installable codec does.
//
// Thread: one thread at a time.

#include <cstdint>
#include <optional>

#include "media/codec/codec_instance.h"
#include "media/codec/ffmpeg_decoder.h"
#include "media/codec/ffmpeg_encoder.h"

struct AVCodec;

namespace video {

class FfmpegCodec : public CodecInstance {
 public:
  // A compressor for `entry`.
  FfmpegCodec(const FfmpegEncoderEntry& entry, const AVCodec* encoder, const AVCodec* decoder);
  // A decompressor for code `fourcc`.
  FfmpegCodec(uint32_t fourcc, const AVCodec* decoder);
  ~FfmpegCodec() override;

  CodecInfo Info() override;

  int32_t CompressQuery(const BitmapInfoHeader* input, const BitmapInfoHeader* output) override;
  int32_t CompressGetFormatSize(const BitmapInfoHeader* input) override;
  int32_t CompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) override;
  int32_t CompressGetSize(const BitmapInfoHeader* input, const BitmapInfoHeader* output) override;
  int32_t CompressBegin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) override;
  int32_t Compress(const CompressCall& call) override;
  int32_t CompressEnd() override;

  int32_t DecompressQuery(const BitmapInfoHeader* input, const BitmapInfoHeader* output) override;
  int32_t DecompressGetFormatSize(const BitmapInfoHeader* input) override;
  int32_t DecompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) override;
  int32_t DecompressBegin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) override;
  int32_t Decompress(const DecompressCall& call) override;
  int32_t DecompressEnd() override;

 private:
  uint32_t fourcc_ = 0;
  std::optional<FfmpegEncoder> encoder_;
  std::optional<FfmpegDecoder> decoder_;
};

}  // namespace video
