#pragma once
// Turns a camera's frame into the layout every capture device hands out: 24-bit BGR,
// bottom-up, rows padded to 32 bits. Takes YUYV (4:2:2, as USB cameras send it
// uncompressed), MJPG (through the codec manager's decompressor) and 24-bit BGR rows
// top-down (libv4l2's conversion of any other camera format).
//
// Thread: one thread at a time (the capture thread while streaming).

#include <cstdint>
#include <memory>

#include "media/codec/frame_decompressor.h"
#include "media/core/frame_scaler.h"

namespace video {

class CameraFrameConverter {
 public:
  // True for the V4L2 pixel formats above.
  static bool Converts(uint32_t pixel_format);

  // The frames that follow: their V4L2 format, size and row length in bytes.
  void SetFormat(uint32_t pixel_format, int width, int height, uint32_t bytes_per_line);
  // Bytes of one converted frame.
  uint32_t DibSize() const;
  // Converts the `size` bytes of one frame into `dib` (DibSize bytes). False when the frame
  // is short or does not decode (a torn JPEG): `dib` is then left as it was.
  bool Convert(const uint8_t* frame, uint32_t size, uint8_t* dib);

 private:
  uint32_t pixel_format_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint32_t bytes_per_line_ = 0;
  FrameScaler scaler_;
  FrameDecompressor decompressor_;
};

}  // namespace video
