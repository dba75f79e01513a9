#include "media/show/dib_draw.h"

#include <cstdlib>
#include <cstring>
#include <list>
#include <memory>
#include <vector>

#include "frame/frame_rules.h"
#include "media/codec/frame_decompressor.h"

namespace video {
namespace {

// Frames larger than this are refused, which keeps every size computation inside 32 bits.
constexpr int32_t kMaxSide = 16384;
// A compressed header may carry codec data after its 40 bytes, but not without bound.
constexpr uint32_t kMaxCompressedHeader = 64 * 1024;
// Decompressors kept per thread: one per stream a window of this thread shows at a time.
constexpr size_t kKeptDecompressors = 4;

QImage::Format FormatOf(uint16_t bit_count) {
  switch (bit_count) {
    case 8:
      return QImage::Format_Indexed8;
    case 16:
      return QImage::Format_RGB555;  // x1 r5 g5 b5, little-endian words, as DIBs store it
    case 24:
      return QImage::Format_BGR888;  // bytes B, G, R
    case 32:
      return QImage::Format_RGB32;  // bytes B, G, R, x
    default:
      return QImage::Format_Invalid;
  }
}

QList<QRgb> ColorTable(const BitmapInfoHeader* bmph) {
  QList<QRgb> table;
  if (bmph->biClrUsed == 0) {
    table.reserve(256);
    for (int i = 0; i < 256; ++i) table.push_back(qRgb(i, i, i));
    return table;
  }
  const uint32_t n = bmph->biClrUsed > 256 ? 256 : bmph->biClrUsed;
  const auto* entry = reinterpret_cast<const uint8_t*>(bmph) + bmph->biSize;
  table.reserve(256);
  for (uint32_t i = 0; i < n; ++i, entry += 4) table.push_back(qRgb(entry[2], entry[1], entry[0]));
  // Indices beyond the table draw black instead of reading undefined colours.
  while (table.size() < 256) table.push_back(qRgb(0, 0, 0));
  return table;
}

// The frame's rows as stored, without a copy: row 0 is the bottom row of a bottom-up DIB.
QImage Wrap(const BitmapInfoHeader* bmph, const void* data) {
  const int width = bmph->biWidth;
  const int height = std::abs(bmph->biHeight);
  const qsizetype stride = ((qsizetype(width) * bmph->biBitCount + 31) / 32) * 4;
  QImage image(static_cast<const uchar*>(data), width, height, stride, FormatOf(bmph->biBitCount));
  if (bmph->biBitCount == 8) image.setColorTable(ColorTable(bmph));
  return image;
}

// One stream's decompressor and the last frame it decoded: a frame drawn twice (a repaint)
// is not fed to a temporal decoder again.
struct KeptDecompressor {
  FrameDecompressor decompressor;
  const BitmapInfoHeader* output = nullptr;
  std::vector<uint8_t> last_input;
};

bool CompressedUsable(const BitmapInfoHeader* bmph) {
  return bmph && bmph->biSize >= sizeof(BitmapInfoHeader) && bmph->biCompression != kBiRgb &&
         bmph->biSize <= kMaxCompressedHeader && bmph->biClrUsed <= 256 && bmph->biWidth > 0 &&
         bmph->biWidth <= kMaxSide && bmph->biHeight != 0 && bmph->biHeight <= kMaxSide &&
         bmph->biHeight >= -kMaxSide && bmph->biSizeImage != 0;
}

// The picture of a compressed DIB (its header, the pixels through `pixels`), or null.
const BitmapInfoHeader* Decompressed(const BitmapInfoHeader* bmph, const void* data,
                                     const uint8_t** pixels) {
  if (!CompressedUsable(bmph)) return nullptr;
  thread_local std::list<std::unique_ptr<KeptDecompressor>> kept;  // most recent first
  auto it = kept.begin();
  while (it != kept.end() && !(*it)->decompressor.SameFormat(bmph)) ++it;
  if (it == kept.end()) {
    if (kept.size() >= kKeptDecompressors) kept.pop_back();
    kept.push_front(std::make_unique<KeptDecompressor>());
  } else {
    kept.splice(kept.begin(), kept, it);
  }
  KeptDecompressor& k = *kept.front();
  const auto* bytes = static_cast<const uint8_t*>(data);
  const bool again = k.output && k.decompressor.SameFormat(bmph) &&
                     k.last_input.size() == bmph->biSizeImage &&
                     std::memcmp(k.last_input.data(), bytes, bmph->biSizeImage) == 0;
  if (!again) {
    k.output = k.decompressor.Decompress(bmph, data, bmph->biSizeImage);
    if (k.output) {
      k.last_input.assign(bytes, bytes + bmph->biSizeImage);
    } else {
      k.last_input.clear();
    }
  }
  *pixels = k.decompressor.data();
  return k.output;
}

}  // namespace

bool DibDraw::Supported(const BitmapInfoHeader* bmph) {
  if (!bmph || bmph->biSize < sizeof(BitmapInfoHeader)) return false;
  if (bmph->biCompression != kBiRgb) return false;
  if (bmph->biWidth <= 0 || bmph->biWidth > kMaxSide) return false;
  if (bmph->biHeight == 0 || bmph->biHeight > kMaxSide || bmph->biHeight < -kMaxSide) return false;
  return FormatOf(bmph->biBitCount) != QImage::Format_Invalid;
}

bool DibDraw::Drawable(const BitmapInfoHeader* bmph, const void* data) {
  if (!data || !bmph) return false;
  if (bmph->biCompression != kBiRgb) {
    const uint8_t* pixels = nullptr;
    const BitmapInfoHeader* picture = Decompressed(bmph, data, &pixels);
    return picture && Supported(picture);
  }
  return Supported(bmph);
}

QImage DibDraw::ToImage(const BitmapInfoHeader* bmph, const void* data) {
  if (data && bmph && bmph->biCompression != kBiRgb) {
    const uint8_t* pixels = nullptr;
    const BitmapInfoHeader* picture = Decompressed(bmph, data, &pixels);
    return picture && Supported(picture) ? ToImage(picture, pixels) : QImage();
  }
  if (!data || !Supported(bmph)) return {};
  const QImage rows = Wrap(bmph, data);
  return bmph->biHeight > 0 ? rows.mirrored(false, true) : rows.copy();
}

bool DibDraw::Draw(QPainter& p, const QRect& target, const BitmapInfoHeader* bmph, const void* data,
                   const QRect& source) {
  if (data && bmph && bmph->biCompression != kBiRgb && !target.isEmpty()) {
    const uint8_t* pixels = nullptr;
    const BitmapInfoHeader* picture = Decompressed(bmph, data, &pixels);
    return picture && Supported(picture) && Draw(p, target, picture, pixels, source);
  }
  if (!data || !Supported(bmph) || target.isEmpty()) return false;
  const int height = std::abs(bmph->biHeight);
  const QRect whole(0, 0, bmph->biWidth, height);
  const QRect src = source.isEmpty() ? whole : source.intersected(whole);
  if (src.isEmpty()) return false;
  const QImage rows = Wrap(bmph, data);
  if (bmph->biHeight < 0) {
    p.drawImage(target, rows, src);
    return true;
  }
  // Bottom-up: draw the stored rows upside down instead of copying the frame.
  const QRect stored(src.x(), height - src.y() - src.height(), src.width(), src.height());
  p.save();
  p.translate(0, target.top() + target.bottom() + 1);
  p.scale(1, -1);
  p.drawImage(target, rows, stored);
  p.restore();
  return true;
}

}  // namespace video
