#pragma once
// The compressing side of an FfmpegCodec: one libavcodec encoder behind the Compress steps of
// CodecInstance. DIBs of 8 bits (colour table), 16 bits 5-5-5, 24 and 32 bits, bottom-up or
// top-down, are converted with libswscale. Every Compress returns the frame it was given; a
// forced key frame is an IDR frame with H.264's parameter sets in it. MJPG frames go out
// sealed (DamagedInput), so that a receiver can tell a damaged one.
//
// Thread: one thread at a time.

#include <cstdint>

#include "media/codec/codec_instance.h"
#include "media/codec/codec_side.h"
#include "media/codec/ffmpeg_encoder_options.h"

struct AVCodec;

namespace video {

class FfmpegEncoder {
 public:
  FfmpegEncoder(const FfmpegEncoderEntry& entry, const AVCodec* encoder)
      : entry_(entry), encoder_(encoder) {}

  const FfmpegEncoderEntry& entry() const { return entry_; }

  int32_t Query(const BitmapInfoHeader* input, const BitmapInfoHeader* output) const;
  int32_t GetFormatSize(const BitmapInfoHeader* input);
  int32_t GetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output);
  int32_t GetSize(const BitmapInfoHeader* input) const;
  int32_t Begin(const BitmapInfoHeader* input, const BitmapInfoHeader* output);
  int32_t Compress(const CompressCall& call);
  void End() { Close(); }

 private:
  bool Open(int width, int height, int32_t quality);
  void Close();
  // The quality the encoder runs at, or the default before it first ran.
  int32_t CurrentQuality() const;
  int32_t ApplyQuality(int32_t quality, bool key_frame);
  // Encodes one frame, restarting an encoder that would not make it a key frame when asked.
  int32_t EncodeWithKey(const CompressCall& call, bool key);
  // Converts and encodes one frame into the side's packet.
  int32_t EncodeOne(const CompressCall& call, bool key);
  bool ConvertInput(const BitmapInfoHeader* input, const void* data);

  const FfmpegEncoderEntry& entry_;
  const AVCodec* encoder_;
  CodecSide side_;
  int width_ = 0;
  int height_ = 0;
  int32_t quality_ = -2;  // the quality the encoder runs at; -2: none yet
  int64_t next_pts_ = 0;
};

}  // namespace video
