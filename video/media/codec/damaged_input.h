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
//
// Thread: any; the functions keep no state.

#include <cstddef>
#include <cstdint>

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
  // False when the compressed bytes are visibly damaged: an MJPG frame must end with its
  // end-of-image marker (only zero padding may follow), and a sealed one match its seal.
  static bool Complete(AVCodecID codec, const uint8_t* data, size_t size);
  // False when the decoder marked the picture as damaged or concealed.
  static bool Intact(const AVFrame* picture);
};

}  // namespace video
