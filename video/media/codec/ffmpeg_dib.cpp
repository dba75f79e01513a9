#include "media/codec/ffmpeg_dib.h"

#include <algorithm>
#include <cstdlib>

namespace video {

bool FfmpegUsableSize(int32_t width, int32_t height) {
  return width > 0 && width <= kFfmpegMaxSide && height != 0 && height <= kFfmpegMaxSide &&
         height >= -kFfmpegMaxSide;
}

AVPixelFormat DibPixelFormat(const BitmapInfoHeader* h) {
  if (h->biCompression != kBiRgb) return AV_PIX_FMT_NONE;
  switch (h->biBitCount) {
    case 8:
      return AV_PIX_FMT_PAL8;
    case 16:
      return AV_PIX_FMT_RGB555LE;
    case 24:
      return AV_PIX_FMT_BGR24;
    case 32:
      return AV_PIX_FMT_BGR0;
    default:
      return AV_PIX_FMT_NONE;
  }
}

void DibPlanes(const BitmapInfoHeader* h, const void* data, const uint8_t* planes[4],
               int strides[4]) {
  const int height = std::abs(h->biHeight);
  const int stride = int(((int64_t(h->biWidth) * h->biBitCount + 31) / 32) * 4);
  const uint8_t* base = static_cast<const uint8_t*>(data);
  planes[0] = h->biHeight > 0 ? base + int64_t(stride) * (height - 1) : base;
  strides[0] = h->biHeight > 0 ? -stride : stride;
  planes[1] = planes[2] = planes[3] = nullptr;
  strides[1] = strides[2] = strides[3] = 0;
}

void DibPlanes(const BitmapInfoHeader* h, void* data, uint8_t* planes[4], int strides[4]) {
  DibPlanes(h, const_cast<const void*>(data), const_cast<const uint8_t**>(planes), strides);
}

void DibPalette(const BitmapInfoHeader* h, uint32_t palette[256]) {
  const uint8_t* entry = reinterpret_cast<const uint8_t*>(h) + h->biSize;
  const uint32_t n = std::min<uint32_t>(h->biClrUsed, 256);
  for (uint32_t i = 0; i < 256; ++i) {
    if (h->biClrUsed == 0) {
      palette[i] = 0xFF000000u | i << 16 | i << 8 | i;
    } else if (i < n) {
      palette[i] = 0xFF000000u | uint32_t(entry[4 * i + 2]) << 16 |
                   uint32_t(entry[4 * i + 1]) << 8 | entry[4 * i];
    } else {
      palette[i] = 0xFF000000u;
    }
  }
}

}  // namespace video
