#pragma once
// One libavcodec encoder or decoder behind the codec steps of CodecInstance. DIBs are
// converted with libswscale: 8-bit (colour table), 16-bit 5-5-5, 24-bit and 32-bit input,
// bottom-up or top-down; decoders give 24-bit bottom-up DIBs by default.
//
// Low latency: no B-frames, no lookahead, slice threads only, so every Compress returns the
// frame it was given. A forced key frame is an IDR frame with H.264's parameter sets in it.
//
// Thread: one thread at a time.

#include <memory>
#include <vector>

#include "media/codec/codec_instance.h"
#include "media/codec/codec_side.h"

struct AVCodec;

namespace video {

// How a 0 to 10000 quality maps onto an encoder's own scale.
enum class QualityScale {
  kNone,       // lossless or fixed: no quality control
  kQscale,     // per-frame quantiser scale (worst .. best)
  kCrf,        // libx264 constant rate factor, changed in place
  kQuantizer,  // fixed quantiser of the encoder context; a change applies at the next key frame
};

struct FfmpegEncoderEntry {
  uint32_t fourcc;
  const char* encoder;  // libavcodec encoder name
  const char* name;
  const char* description;
  QualityScale scale;
  double worst;        // value at quality 0
  double best;         // value at quality 10000
  int size_multiple;   // width and height must be multiples of this
  uint16_t bit_count;  // biBitCount of the compressed format; 0: the encoder's choice
  const char* pixel_format = nullptr;  // the encoder's input format; null: its first
};

// The encoders offered, in dialog order.
const std::vector<FfmpegEncoderEntry>& FfmpegEncoders();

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

  // The quality the encoder would use for `quality` on its own scale (for tests).
  static double ScaleQuality(const FfmpegEncoderEntry& entry, int32_t quality);

 private:
  bool OpenEncoder(int width, int height, int32_t quality);
  void CloseEncoder();
  int32_t ApplyQuality(int32_t quality, bool key_frame);
  // Converts and encodes one frame into the encoder side's packet.
  int32_t EncodeOne(const CompressCall& call, bool key);
  bool ConvertInput(const BitmapInfoHeader* input, const void* data);
  bool OpenDecoder(const BitmapInfoHeader* input);
  void CloseDecoder();

  const FfmpegEncoderEntry* entry_ = nullptr;  // null for a decompressor
  uint32_t fourcc_ = 0;
  const AVCodec* encoder_ = nullptr;
  const AVCodec* decoder_ = nullptr;

  CodecSide enc_;
  int enc_width_ = 0;
  int enc_height_ = 0;
  int32_t enc_quality_ = -2;  // the quality the encoder runs at; -2: none yet
  int64_t next_pts_ = 0;

  CodecSide dec_;
  std::vector<uint8_t> dec_input_;   // padded copy of the compressed bytes
  std::vector<uint8_t> dec_format_;  // the header the decoder was opened for
  bool dec_palette_sent_ = false;
};

}  // namespace video
