#include "media/core/dib_converter.h"

#include <cstring>

extern "C" {
#include <libavutil/frame.h>
#include <libswscale/swscale.h>
}

#include "video/bitmap_info_header.h"

namespace video {

bool DibConverter::Convert(const AVFrame* frame, std::vector<uint8_t>& packed) {
  if (frame->width <= 0 || frame->height <= 0) return false;
  // Kept while the frames keep their size and format: one set-up per film, not per frame.
  SwsContext* sws = scaler_.Get(frame->width, frame->height, AVPixelFormat(frame->format),
                                frame->width, frame->height, AV_PIX_FMT_BGR24);
  if (!sws) return false;
  const uint32_t stride = RowBytes(frame->width);
  const uint32_t image = stride * uint32_t(frame->height);
  packed.assign(sizeof(BitmapInfoHeader) + image, 0);
  BitmapInfoHeader h;
  h.biWidth = frame->width;
  h.biHeight = frame->height;
  h.biBitCount = 24;
  h.biSizeImage = image;
  std::memcpy(packed.data(), &h, sizeof h);
  // Write the rows bottom-up: start at the last row and step backwards.
  uint8_t* pixels = packed.data() + sizeof h;
  uint8_t* dst[4] = {pixels + std::size_t(stride) * uint32_t(frame->height - 1), nullptr, nullptr,
                     nullptr};
  int dst_stride[4] = {-int(stride), 0, 0, 0};
  sws_scale(sws, frame->data, frame->linesize, 0, frame->height, dst, dst_stride);
  return true;
}

}  // namespace video
