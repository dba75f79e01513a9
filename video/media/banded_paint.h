#pragma once
// Paints a picture on the painting thread alone. Qt's raster engine hands a fill of more than
// 95 rows that converts, scales, flips or blends pixels to its global thread pool. For a video
// frame that is a few hundred microseconds of work spread over threads whose wake-ups cost
// about as much, and with Qt 6.4 a pooled thread still ending as the program exits takes Qt's
// data of that thread with it unfreed (LeakSanitizer reports 152 bytes). Clipped to bands of
// 64 rows, every fill stays on the painting thread, and the pixels are the same.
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
