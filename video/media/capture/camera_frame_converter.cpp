#include "media/capture/camera_frame_converter.h"

#include <linux/videodev2.h>

#include <algorithm>
#include <cstring>

extern "C" {
#include <libswscale/swscale.h>
}

#include "media/capture/capture_device.h"

namespace video {

bool CameraFrameConverter::Converts(uint32_t pixel_format) {
  return pixel_format == V4L2_PIX_FMT_YUYV || pixel_format == V4L2_PIX_FMT_MJPEG ||
         pixel_format == V4L2_PIX_FMT_BGR24;
}

void CameraFrameConverter::SetFormat(uint32_t pixel_format, int width, int height,
                                     uint32_t bytes_per_line) {
  pixel_format_ = pixel_format;
  width_ = width;
  height_ = height;
  bytes_per_line_ = bytes_per_line;
}

uint32_t CameraFrameConverter::DibSize() const {
  return DibRowBytes(width_, 24) * uint32_t(height_);
}

bool CameraFrameConverter::Convert(const uint8_t* frame, uint32_t size, uint8_t* dib) {
  if (width_ <= 0 || height_ <= 0) return false;
  const uint32_t dib_stride = DibRowBytes(width_, 24);
  switch (pixel_format_) {
    case V4L2_PIX_FMT_YUYV: {
      const uint32_t line = std::max<uint32_t>(bytes_per_line_, uint32_t(width_) * 2);
      if (uint64_t(size) < uint64_t(line) * uint32_t(height_)) return false;
      SwsContext* sws =
          scaler_.Get(width_, height_, AV_PIX_FMT_YUYV422, width_, height_, AV_PIX_FMT_BGR24);
      if (!sws) return false;
      const uint8_t* src[4] = {frame, nullptr, nullptr, nullptr};
      const int src_stride[4] = {int(line), 0, 0, 0};
      // The last DIB row first, with a negative stride: the picture lands bottom-up.
      uint8_t* dst[4] = {dib + std::size_t(height_ - 1) * dib_stride, nullptr, nullptr, nullptr};
      const int dst_stride[4] = {-int(dib_stride), 0, 0, 0};
      return sws_scale(sws, src, src_stride, 0, height_, dst, dst_stride) == height_;
    }
    case V4L2_PIX_FMT_MJPEG: {
      BitmapInfoHeader h;
      h.biWidth = width_;
      h.biHeight = height_;
      h.biBitCount = 24;
      h.biCompression = MakeFourCC('M', 'J', 'P', 'G');
      h.biSizeImage = size;
      const BitmapInfoHeader* out = decompressor_.Decompress(&h, frame, size);
      // The decompressor gives 24-bit bottom-up frames of the input's size: the DIB itself.
      if (!out || out->biWidth != width_ || out->biHeight != height_ || out->biBitCount != 24)
        return false;
      std::memcpy(dib, decompressor_.data(), DibSize());
      return true;
    }
    case V4L2_PIX_FMT_BGR24: {
      const uint32_t line = std::max<uint32_t>(bytes_per_line_, uint32_t(width_) * 3);
      if (uint64_t(size) < uint64_t(line) * uint32_t(height_)) return false;
      // V4L2 rows run top-down; the DIB's bottom-up.
      for (int y = 0; y < height_; ++y)
        std::memcpy(dib + std::size_t(height_ - 1 - y) * dib_stride, frame + std::size_t(y) * line,
                    std::size_t(width_) * 3);
      return true;
    }
    default:
      return false;
  }
}

}  // namespace video
