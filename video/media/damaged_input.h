#pragma once
// The decoder's guard against damaged frames. A frame that lost bytes on the way may still
// carry a plausible header and decode to a picture (its lower part flat green); it must be
// refused instead, so that only pictures the sender sent are shown.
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
  // Before avcodec_open2: the decoder reports damage as an error instead of concealing it,
  // and hands out no picture it knows to be corrupt.
  static void RefuseDamage(AVCodecContext* decoder);
  // False when the compressed bytes are visibly incomplete: an MJPG frame must end with its
  // end-of-image marker (only zero padding may follow).
  static bool Complete(AVCodecID codec, const uint8_t* data, size_t size);
  // False when the decoder marked the picture as damaged or concealed.
  static bool Intact(const AVFrame* picture);
};

}  // namespace video
