#pragma once
// Paints a picture on the painting thread alone. Qt's raster engine hands a fill of more than
// 95 rows that converts, scales, flips or blends pixels to its global thread pool. That makes a
// draw shorter (a 640x480 frame: 0.15-0.21 ms on the pool, 0.35-0.64 ms alone), but it wakes
// several threads for every picture, and with Qt 6.4 a pooled thread still ending as the
// program exits leaves Qt's data of that thread unfreed (LeakSanitizer reports 152 bytes).
// The capture preview, where that fraction of a millisecond does not matter, paints in bands
// of 64 rows: every fill stays on the painting thread, and the pixels are the same. The views
// of a received stream keep the pool for its speed.
//
// Thread: the thread that paints (the user-interface thread).

#include <algorithm>

#include <QPainter>
#include <QRect>

namespace video {

// Rows per band: Qt splits a fill only from 96 rows on.
inline constexpr int kPaintBandRows = 64;

// Calls paint() once per band of `area` (in the painter's present coordinates), clipped to it.
template <typename Paint>
void PaintInBands(QPainter& painter, const QRect& area, Paint&& paint) {
  for (int top = area.top(); top <= area.bottom(); top += kPaintBandRows) {
    painter.save();
    painter.setClipRect(
        QRect(area.left(), top, area.width(), std::min(kPaintBandRows, area.bottom() + 1 - top)),
        Qt::IntersectClip);
    paint();
    painter.restore();
  }
}

}  // namespace video
