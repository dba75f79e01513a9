#pragma once
// The decoder's guard against damaged frames. A frame that lost bytes on the way, or got two
// pieces of it swapped, may still carry a plausible header and decode to a picture (its lower
// part flat green, or blocks out of place); it must be refused instead, so that only pictures
// the sender sent are shown.
//
// MJPG frames of this kit carry a seal: a JPEG comment segment right after the start-of-image
// marker holding "VKC1" and the CRC-32 of everything behind it. Any JPEG decoder skips the
// comment; ours refuses a sealed frame whose bytes no longer match it. Frames without a seal
// (other senders, files) are checked by their end marker and the decoder's error detection.
// The formats whose decoders go on over missing bytes without a word are held to the size
// their header implies: MS Video 1 must code exactly its blocks, HuffYUV must be whole
// 32-bit words of at least one bit a pixel, raw pictures exactly their rows.
//
// Thread: any; the functions keep no state.

#include <cstddef>
#include <cstdint>
#include <optional>

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace video {

class DamagedInput {
 public:
  // Copies the encoder's `packet` to `out`, sealed when `codec` is MJPG, and sets `written`.
  // False when `capacity` is too small.
  static bool Seal(AVCodecID codec, const uint8_t* packet, size_t size, uint8_t* out,
                   size_t capacity, size_t& written);

  // Before avcodec_open2: the decoder reports damage as an error instead of concealing it,
  // and hands out no picture it knows to be corrupt.
  static void RefuseDamage(AVCodecContext* decoder);
  // False when the compressed bytes for the open `decoder` are visibly damaged: an MJPG frame
  // must end with its end-of-image marker (only zero padding may follow) and a sealed one
  // match its seal; MS Video 1, HuffYUV and raw frames must have the size their format gives.
  static bool Complete(const AVCodecContext* decoder, const uint8_t* data, size_t size);
  // False when the decoder marked the picture as damaged or concealed.
  static bool Intact(const AVFrame* picture);

  // The bytes an MS Video 1 frame of `width` x `height` codes its 4x4 blocks in (`bits` 8:
  // palette indices, else 15-bit colours); nothing when `size` bytes run out first.
  static std::optional<size_t> MsVideo1Length(int width, int height, int bits, const uint8_t* data,
                                              size_t size);
};

}  // namespace video
