#pragma once
// What the compression dialog chose for sequence capture; code 0 stores frames uncompressed.
//
// Thread: a value; whoever holds it.

#include <cstdint>

namespace video {

struct CaptureCompression {
  uint32_t fourcc = 0;
  int32_t quality = 7500;
  int32_t key_frame_every = 15;
};

}  // namespace video
