#pragma once
// The stamp of the test-pattern camera: a frame's number and capture time written as black and
// white blocks into the picture's top rows, so any receiver can count lost frames and measure
// glass-to-glass latency from the decoded pictures alone.
//
// Layout: 4 rows of 32 blocks, each 8 x 8 pixels on the 8-pixel grid from the top-left corner
// (so a JPEG-style codec sees each block as one flat block). 128 bits, most significant first:
// 16-bit marker, 32-bit frame number, 64-bit capture time in microseconds, CRC-16 of the 14
// bytes before it. White is 1. The stamp needs a picture at least 256 x 32 pixels.
//
// Header-only: the library's pattern camera writes it, the programs read it.
// Thread: any; the functions keep no state.

#include <array>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <ctime>
#include <optional>

#include "video/bitmap_info_header.h"

namespace video {

struct FrameStamp {
  uint32_t frame_number = 0;
  int64_t capture_time_us = 0;  // wall clock (CLOCK_REALTIME), microseconds
  bool operator==(const FrameStamp&) const = default;
};

inline constexpr int kStampBlock = 8;
inline constexpr int kStampColumns = 32;
inline constexpr int kStampRows = 4;
inline constexpr int kStampWidth = kStampBlock * kStampColumns;  // 256 pixels
inline constexpr int kStampHeight = kStampBlock * kStampRows;    // 32 pixels

namespace stamp_detail {

inline constexpr uint16_t kMarker = 0x5AC3;
inline constexpr int kBits = kStampColumns * kStampRows;

// Access to the rows of an uncompressed frame from the picture's top, once its header has
// been checked against the byte count.
struct RowView {
  const uint8_t* base = nullptr;
  int width = 0;
  int height = 0;
  int stride = 0;
  int pixel_bytes = 0;
  bool bottom_up = true;

  const uint8_t* Row(int y) const {
    return base + std::ptrdiff_t(bottom_up ? height - 1 - y : y) * stride;
  }
};

inline std::optional<RowView> ViewOf(const BitmapInfoHeader& h, const void* data, uint32_t size) {
  if (!data || h.biCompression != kBiRgb) return std::nullopt;
  if (h.biBitCount != 24 && h.biBitCount != 32) return std::nullopt;
  if (h.biWidth < kStampWidth || h.biWidth > 1 << 16) return std::nullopt;
  const int64_t height = std::llabs(int64_t(h.biHeight));
  if (height < kStampHeight || height > 1 << 16) return std::nullopt;
  const int64_t stride = (int64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
  if (stride * height > int64_t(size)) return std::nullopt;
  RowView v;
  v.base = static_cast<const uint8_t*>(data);
  v.width = h.biWidth;
  v.height = int(height);
  v.stride = int(stride);
  v.pixel_bytes = h.biBitCount / 8;
  v.bottom_up = h.biHeight > 0;
  return v;
}

inline uint16_t Crc16(const uint8_t* p, int n) {  // CRC-16/CCITT-FALSE
  uint16_t crc = 0xFFFF;
  for (int i = 0; i < n; ++i) {
    crc ^= uint16_t(p[i]) << 8;
    for (int b = 0; b < 8; ++b)
      crc = (crc & 0x8000) ? uint16_t(crc << 1 ^ 0x1021) : uint16_t(crc << 1);
  }
  return crc;
}

// The 16 bytes the blocks carry.
inline std::array<uint8_t, 16> Pack(const FrameStamp& s) {
  std::array<uint8_t, 16> b{};
  b[0] = kMarker >> 8;
  b[1] = kMarker & 0xFF;
  for (int i = 0; i < 4; ++i) b[2 + i] = uint8_t(s.frame_number >> (24 - 8 * i));
  const uint64_t t = uint64_t(s.capture_time_us);
  for (int i = 0; i < 8; ++i) b[6 + i] = uint8_t(t >> (56 - 8 * i));
  const uint16_t crc = Crc16(b.data(), 14);
  b[14] = crc >> 8;
  b[15] = crc & 0xFF;
  return b;
}

inline bool Bit(const std::array<uint8_t, 16>& b, int i) {
  return (b[i / 8] >> (7 - i % 8)) & 1;
}

}  // namespace stamp_detail

// Writes the stamp into an uncompressed 24- or 32-bit frame of `size` bytes at `data`
// (bottom-up or top-down). False, and nothing written, when the frame cannot hold it.
inline bool WriteStamp(const BitmapInfoHeader& bmph, void* data, uint32_t size,
                       const FrameStamp& stamp) {
  using namespace stamp_detail;
  auto view = ViewOf(bmph, data, size);
  if (!view) return false;
  const auto bytes = Pack(stamp);
  for (int y = 0; y < kStampHeight; ++y) {
    auto* row = const_cast<uint8_t*>(view->Row(y));
    const int block_row = y / kStampBlock;
    for (int c = 0; c < kStampColumns; ++c) {
      const uint8_t v = Bit(bytes, block_row * kStampColumns + c) ? 255 : 0;
      uint8_t* px = row + c * kStampBlock * view->pixel_bytes;
      for (int i = 0; i < kStampBlock * view->pixel_bytes; ++i) px[i] = v;
    }
  }
  return true;
}

// Reads the stamp back from such a frame, e.g. after it went through a lossy codec. Nothing
// when the frame is of another format, too small, or carries no intact stamp. Safe on any
// input: header and size are checked before a byte is read.
inline std::optional<FrameStamp> ReadStamp(const BitmapInfoHeader& bmph, const void* data,
                                           uint32_t size) {
  using namespace stamp_detail;
  auto view = ViewOf(bmph, data, size);
  if (!view) return std::nullopt;
  std::array<uint8_t, 16> bytes{};
  for (int bit = 0; bit < kBits; ++bit) {
    const int bx = bit % kStampColumns * kStampBlock;
    const int by = bit / kStampColumns * kStampBlock;
    // The block's inner 4 x 4 pixels: edges blur most in a lossy codec.
    int sum = 0;
    for (int y = by + 2; y < by + 6; ++y) {
      const uint8_t* row = view->Row(y);
      for (int x = bx + 2; x < bx + 6; ++x) {
        const uint8_t* px = row + x * view->pixel_bytes;
        sum += px[0] + 2 * px[1] + px[2];  // B, G, R
      }
    }
    if (sum > 16 * 4 * 128) bytes[bit / 8] |= uint8_t(0x80 >> (bit % 8));
  }
  if ((bytes[0] << 8 | bytes[1]) != kMarker) return std::nullopt;
  if (Crc16(bytes.data(), 14) != (bytes[14] << 8 | bytes[15])) return std::nullopt;
  FrameStamp s;
  for (int i = 0; i < 4; ++i) s.frame_number = s.frame_number << 8 | bytes[2 + i];
  uint64_t t = 0;
  for (int i = 0; i < 8; ++i) t = t << 8 | bytes[6 + i];
  s.capture_time_us = int64_t(t);
  return s;
}

// The current wall-clock time in microseconds, the clock the stamp uses.
inline int64_t WallClockMicros() {
  timespec ts{};
  clock_gettime(CLOCK_REALTIME, &ts);
  return int64_t(ts.tv_sec) * 1000000 + ts.tv_nsec / 1000;
}

}  // namespace video
