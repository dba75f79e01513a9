#pragma once
// The encoders the FFmpeg driver offers, each with its code, its quality scale and the
// options that keep it low-latency: no B-frames, no lookahead, slice threads only, key frames
// only when asked.
//
// Thread: any.

#include <cstdint>
#include <vector>

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;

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

// The "default quality" of the codec interface.
inline constexpr int32_t kFfmpegDefaultQuality = 7500;

// The encoders offered, in dialog order.
const std::vector<FfmpegEncoderEntry>& FfmpegEncoders();

// The quality the encoder would use for `quality` on its own scale.
double ScaleQuality(const FfmpegEncoderEntry& entry, int32_t quality);

// Sets up a context of `encoder` for frames of the given size at `quality`: what every
// encoder gets, then what its family needs (libx264, libvpx), into `c` and `options`.
void ConfigureEncoder(AVCodecContext* c, AVDictionary** options, const FfmpegEncoderEntry& entry,
                      const AVCodec* encoder, int width, int height, int32_t quality);

}  // namespace video
