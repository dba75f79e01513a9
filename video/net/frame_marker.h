#pragma once
// The marker that opens every frame of a framed stream, and the counter that finds its
// four-byte prefix. Sender and receiver run the same counter, so a prefix found inside a
// payload on one side is found at the same byte on the other.

#include <cstdint>

namespace video {

// FE D5 34 21 00: the prefix FE D5 34 21 followed by 00 begins a frame.
inline constexpr uint8_t kFrameMarker[5] = {0xFE, 0xD5, 0x34, 0x21, 0x00};
inline constexpr int kFrameMarkerPrefix = 4;
// Inserted after every prefix inside a payload, so that a payload never holds a marker.
inline constexpr uint8_t kStuffingByte = 0x78;
// Longer frames are skipped by the receiver.
inline constexpr uint32_t kMaxFrameLength = 1000000;

// The match counter after byte b, given the counter c (0 to 3) before it.
constexpr int NextMarkerMatch(int c, uint8_t b) {
  if (b == kFrameMarker[c]) return c + 1;
  return b == kFrameMarker[0] ? 1 : 0;
}

}  // namespace video
