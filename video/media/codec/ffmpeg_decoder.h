#pragma once
// The decompressing side of an FfmpegCodec: one libavcodec decoder behind the Decompress steps
// of CodecInstance. Frames come out as 24-bit (or 32-bit when asked) bottom-up DIBs; damaged
// input is refused rather than shown (DamagedInput).
//
// Thread: one thread at a time.

#include <cstdint>
#include <vector>

#include "media/codec/codec_instance.h"
#include "media/codec/codec_side.h"

struct AVCodec;

namespace video {

class FfmpegDecoder {
 public:
  explicit FfmpegDecoder(const AVCodec* decoder) : decoder_(decoder) {}

  const AVCodec* codec() const { return decoder_; }

  int32_t Query(const BitmapInfoHeader* input, const BitmapInfoHeader* output) const;
  int32_t GetFormatSize(const BitmapInfoHeader* input) const;
  int32_t GetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) const;
  int32_t Begin(const BitmapInfoHeader* input, const BitmapInfoHeader* output);
  int32_t Decompress(const DecompressCall& call);
  void End() { Close(); }

 private:
  bool Open(const BitmapInfoHeader* input);
  void Close();
  // Hands the compressed bytes to the decoder; false when it refused them.
  bool Send(const DecompressCall& call);
  // Converts the decoded frame into the caller's DIB.
  int32_t Convert(const DecompressCall& call);

  const AVCodec* decoder_;
  CodecSide side_;
  std::vector<uint8_t> input_;   // padded copy of the compressed bytes
  std::vector<uint8_t> format_;  // the header the decoder was opened for
  bool palette_sent_ = false;
  bool pictured_ = false;  // a picture came out since the decoder was opened
};

}  // namespace video
