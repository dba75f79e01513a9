#pragma once
// Test frames: uncompressed DIBs built from a colour function, in every layout the media
// layer takes, and a PSNR measure between pictures.

#include <cstdint>
#include <functional>
#include <vector>

#include <QColor>
#include <QImage>

#include "video/bitmap_info_header.h"

namespace kit_test {

struct TestDib {
  std::vector<uint8_t> header;  // header and colour table, as one block
  std::vector<uint8_t> data;    // pixel rows as stored
  const video::BitmapInfoHeader* bmph() const {
    return reinterpret_cast<const video::BitmapInfoHeader*>(header.data());
  }
  std::intptr_t bmph_address() const { return reinterpret_cast<std::intptr_t>(header.data()); }
  std::intptr_t data_address() const { return reinterpret_cast<std::intptr_t>(data.data()); }
  int32_t size() const { return int32_t(data.size()); }
};

using ColorAt = std::function<QRgb(int x, int y)>;

// A DIB of `bits` (8, 16, 24 or 32) whose pixel (x, y), y counted from the top, has the colour
// colour(x, y). 16-bit keeps the top 5 bits of each component; 8-bit builds a colour table of
// the distinct colours (at most 256).
TestDib MakeDib(int width, int height, int bits, bool top_down, const ColorAt& colour);

// Colour patterns: distinct exact colours for format tests; a smooth moving picture for codecs.
QRgb ExactPattern(int x, int y);
ColorAt MovingPattern(int frame);

// The picture of an uncompressed DIB (rows top first), read independently of the media layer.
QImage DibPicture(const video::BitmapInfoHeader* bmph, const void* data);

// Peak signal-to-noise ratio over the RGB components, in dB (99 for equal pictures).
double Psnr(const QImage& a, const QImage& b);

}  // namespace kit_test
