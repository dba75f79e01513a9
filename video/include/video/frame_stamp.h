#pragma once
// The stamp of the test-pattern camera: a frame's number and capture time written as black and
// white blocks into the picture's top rows, so any receiver can count lost frames and measure
// glass-to-glass latency from the decoded pictures alone.
//
// Layout: 4 rows of 32 blocks, each 8 x 8 pixels on the 8-pixel grid from the top-left corner
// (so a JPEG-style codec sees each block as one flat block). 128 bits, most significant first:
// 16-bit marker, 32-bit frame number, 64-bit capture time in microseconds, CRC-16 of the 12
// bytes before it. White is 1. The stamp needs a picture at least 256 x 32 pixels.
//
// Thread: any; the functions keep no state.

#include <cstdint>
#include <optional>

#include "video/bitmap_info_header.h"

namespace apps {

struct FrameStamp {
  uint32_t frame_number = 0;
  int64_t capture_time_us = 0;  // wall clock (CLOCK_REALTIME), microseconds
  bool operator==(const FrameStamp&) const = default;
};

inline constexpr int kStampBlock = 8;
inline constexpr int kStampColumns = 32;
inline constexpr int kStampRows = 4;
inline constexpr int kStampWidth = kStampBlock * kStampColumns;   // 256 pixels
inline constexpr int kStampHeight = kStampBlock * kStampRows;     // 32 pixels

// Writes the stamp into an uncompressed 24- or 32-bit frame of `size` bytes at `data`
// (bottom-up or top-down). False, and nothing written, when the frame cannot hold it.
bool WriteStamp(const video::BitmapInfoHeader& bmph, void* data, uint32_t size,
                const FrameStamp& stamp);

// Reads the stamp back from such a frame, e.g. after it went through a lossy codec. Nothing
// when the frame is of another format, too small, or carries no intact stamp. Safe on any
// input: header and size are checked before a byte is read.
std::optional<FrameStamp> ReadStamp(const video::BitmapInfoHeader& bmph, const void* data,
                                    uint32_t size);

// The current wall-clock time in microseconds, the clock the stamp uses.
int64_t WallClockMicros();

}  // namespace apps
