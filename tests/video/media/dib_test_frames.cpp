#include "dib_test_frames.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <map>

namespace kit_test {

TestDib MakeDib(int width, int height, int bits, bool top_down, const ColorAt& colour) {
  TestDib dib;
  video::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = top_down ? -height : height;
  h.biBitCount = uint16_t(bits);
  const int stride = ((width * bits + 31) / 32) * 4;
  std::map<QRgb, int> table;
  if (bits == 8) {
    for (int y = 0; y < height; ++y)
      for (int x = 0; x < width; ++x) table.emplace(colour(x, y) | 0xFF000000u, 0);
    int i = 0;
    for (auto& [c, index] : table) index = i++;
    h.biClrUsed = uint32_t(table.size());
  }
  dib.header.resize(sizeof h + 4 * h.biClrUsed);
  std::memcpy(dib.header.data(), &h, sizeof h);
  for (const auto& [c, index] : table) {
    uint8_t* e = dib.header.data() + sizeof h + 4 * index;
    e[0] = uint8_t(qBlue(c));
    e[1] = uint8_t(qGreen(c));
    e[2] = uint8_t(qRed(c));
    e[3] = 0;
  }
  dib.data.assign(size_t(stride) * height, 0);
  for (int y = 0; y < height; ++y) {
    const int row = top_down ? y : height - 1 - y;
    uint8_t* p = dib.data.data() + size_t(stride) * row;
    for (int x = 0; x < width; ++x) {
      const QRgb c = colour(x, y);
      switch (bits) {
        case 8:
          p[x] = uint8_t(table.at(c | 0xFF000000u));
          break;
        case 16: {
          const uint16_t v =
              uint16_t((qRed(c) >> 3) << 10 | (qGreen(c) >> 3) << 5 | (qBlue(c) >> 3));
          p[2 * x] = uint8_t(v);
          p[2 * x + 1] = uint8_t(v >> 8);
          break;
        }
        case 24:
          p[3 * x] = uint8_t(qBlue(c));
          p[3 * x + 1] = uint8_t(qGreen(c));
          p[3 * x + 2] = uint8_t(qRed(c));
          break;
        case 32:
          p[4 * x] = uint8_t(qBlue(c));
          p[4 * x + 1] = uint8_t(qGreen(c));
          p[4 * x + 2] = uint8_t(qRed(c));
          p[4 * x + 3] = 0;
          break;
      }
    }
  }
  return dib;
}

// In the 7 x 5 frames red differs in every column (0, 40, up to 240) and green in every row (0,
// 56, up to 224), so no two pixels match and a misplaced one is noticed.
QRgb ExactPattern(int x, int y) {
  // Components are multiples of 8, so 16-bit frames hold them exactly.
  return qRgb((x * 40) & 0xF8, (y * 56) & 0xF8, ((x + y) * 24 + 64) & 0xF8);
}

// The sines keep each component between 27 and 227, so nothing is clipped. The frame number is
// captured by value because the returned function outlives this call.
ColorAt MovingPattern(int frame) {
  return [frame](int x, int y) {
    const double t = frame * 0.15;
    const int r = int(127 + 100 * std::sin(x * 0.07 + t));
    const int g = int(127 + 100 * std::cos(y * 0.09 - t));
    const int b = int(127 + 100 * std::sin((x + y) * 0.05 + 2 * t));
    return qRgb(r, g, b);
  };
}

QImage DibPicture(const video::BitmapInfoHeader* h, const void* data) {
  const int width = h->biWidth;
  const int height = std::abs(h->biHeight);
  const int stride = ((width * h->biBitCount + 31) / 32) * 4;
  const auto* table = reinterpret_cast<const uint8_t*>(h) + h->biSize;
  QImage out(width, height, QImage::Format_RGB32);
  for (int y = 0; y < height; ++y) {
    const int row = h->biHeight < 0 ? y : height - 1 - y;
    const auto* p = static_cast<const uint8_t*>(data) + size_t(stride) * row;
    for (int x = 0; x < width; ++x) {
      QRgb c = 0;
      switch (h->biBitCount) {
        case 8: {
          const uint8_t* e = table + 4 * p[x];
          c = qRgb(e[2], e[1], e[0]);
          break;
        }
        case 16: {
          const int v = p[2 * x] | p[2 * x + 1] << 8;
          // Five bits widen to eight by repeating the top bits, as drawing does.
          auto widen = [](int five) { return five << 3 | five >> 2; };
          c = qRgb(widen((v >> 10) & 31), widen((v >> 5) & 31), widen(v & 31));
          break;
        }
        case 24:
          c = qRgb(p[3 * x + 2], p[3 * x + 1], p[3 * x]);
          break;
        case 32:
          c = qRgb(p[4 * x + 2], p[4 * x + 1], p[4 * x]);
          break;
      }
      out.setPixel(x, y, c);
    }
  }
  return out;
}

double Psnr(const QImage& a, const QImage& b) {
  // Zero is below every threshold the tests use, so a missing or wrongly sized picture fails the
  // comparison.
  if (a.size() != b.size() || a.isNull()) return 0;
  double sum = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      const double dr = qRed(p) - qRed(q), dg = qGreen(p) - qGreen(q), db = qBlue(p) - qBlue(q);
      sum += dr * dr + dg * dg + db * db;
    }
  const double mse = sum / (3.0 * a.width() * a.height());
  // Equal pictures would divide by zero, so they get 99. One component off by 1 in a 64 x 48
  // picture already gives about 87.8 dB, so a limit of 98 demands an exact match there.
  return mse == 0 ? 99 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace kit_test
