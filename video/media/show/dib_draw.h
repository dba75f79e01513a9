#pragma once
// Drawing of device-independent bitmaps with QPainter, in place of DrawDib. Handles
// uncompressed DIBs of 8 bits with a colour table, 16 bits (5-5-5), 24 bits and 32 bits, stored
// bottom-up (positive biHeight) or top-down (negative biHeight). A compressed DIB (biSizeImage
// bytes of a codec's FourCC) is decompressed first, as DrawDib did through the compression
// manager: each thread keeps the decompressors of the last few formats it drew, so the
// difference frames of temporal codecs (H264) decode in sequence.
//
// Thread: any thread for ToImage; Draw on the thread that owns the painter's device.

#include <QImage>
#include <QPainter>
#include <QRect>

#include "video/bitmap_info_header.h"

namespace video {

class DibDraw {
 public:
  // Draws the `source` part of the frame (empty: the whole frame, in frame pixels counted from
  // the top-left corner of the picture) stretched over `target`. False when the format is not
  // one of those above or the header is unusable; nothing is drawn then.
  static bool Draw(QPainter& p, const QRect& target, const BitmapInfoHeader* bmph, const void* data,
                   const QRect& source);

  // A copy of the frame as an image whose first row is the picture's top row; a null image
  // for an unsupported format. An 8-bit frame takes its colours from the biClrUsed entries
  // after the header; with biClrUsed 0 the header block holds no table (the frame size rules
  // count none), so such a frame is shown as a grey ramp rather than read past its block.
  static QImage ToImage(const BitmapInfoHeader* bmph, const void* data);

  // True for the uncompressed formats above.
  static bool Supported(const BitmapInfoHeader* bmph);
  // True when Draw would draw the frame: an uncompressed format above, or a compressed frame
  // that decompresses into one. The picture stays kept, so the Draw after it decodes nothing.
  static bool Drawable(const BitmapInfoHeader* bmph, const void* data);
};

}  // namespace video
