#include "frame/toolbox_bitmap.h"

#include <QPainter>
#include <QWidget>

namespace video {

namespace {

// Small pictures in the 16-colour palette: one motif per control.
QImage Paint(int bitmap_id) {
  QImage img(24, 24, QImage::Format_RGB32);
  img.fill(QColor(192, 192, 192));
  QPainter p(&img);
  p.setPen(Qt::black);
  switch (bitmap_id) {
    case kBitmapVideoCapture:  // a camera
      p.setBrush(QColor(0, 0, 128));
      p.drawRect(3, 8, 13, 9);
      p.drawPolygon(QPolygon({QPoint(16, 12), QPoint(21, 8), QPoint(21, 17)}));
      p.setBrush(QColor(0, 255, 255));
      p.drawEllipse(6, 10, 5, 5);
      break;
    case kBitmapVideoShow:  // a screen
      p.setBrush(QColor(128, 128, 128));
      p.drawRect(2, 3, 19, 14);
      p.fillRect(4, 5, 16, 11, QColor(0, 128, 0));
      p.drawLine(11, 18, 11, 20);
      p.drawLine(7, 20, 16, 20);
      break;
    case kBitmapFrameControl:  // frames on a strip
      p.setBrush(QColor(255, 255, 0));
      // Gives three frames, at x = 2, 9 and 16; the next, 23, is past the limit.
      for (int x = 2; x < 22; x += 7) p.drawRect(x, 7, 5, 9);
      p.setPen(QColor(128, 0, 0));
      p.drawLine(1, 18, 22, 18);
      break;
    case kBitmapConstantRate:  // a gauge
      p.setBrush(Qt::white);
      p.drawEllipse(3, 3, 17, 17);
      p.setPen(QPen(QColor(255, 0, 0), 2));
      p.drawLine(11, 11, 16, 6);
      break;
    case kBitmapCodec:  // two arrows through a box
      p.setBrush(QColor(128, 0, 128));
      p.drawRect(8, 5, 7, 13);
      p.setPen(QPen(QColor(0, 0, 255), 2));
      p.drawLine(1, 9, 7, 9);
      p.drawLine(16, 14, 22, 14);
      break;
    case kBitmapCommand:  // a speech bubble
      p.setBrush(Qt::white);
      p.drawRoundedRect(2, 3, 19, 12, 3, 3);
      p.drawLine(6, 15, 5, 20);
      p.drawLine(5, 20, 10, 15);
      p.setPen(QColor(0, 0, 128));
      p.drawLine(5, 7, 17, 7);
      p.drawLine(5, 10, 14, 10);
      break;
    default:
      // The null image tells the caller that there is nothing to draw.
      return {};
  }
  return img;
}

}  // namespace

QImage ToolboxBitmap(int bitmap_id) {
  return Paint(bitmap_id);
}

void DrawToolboxBitmap(QPainter& painter, QWidget* own_window, const QRect& bounds, int bitmap_id) {
  // Only the picture follows the window's size; the frame below uses bounds in both cases.
  const QRect target = own_window ? QRect(0, 0, own_window->width(), own_window->height()) : bounds;
  const QImage picture = ToolboxBitmap(bitmap_id);
  // An unknown id skips the picture but still gets its frame.
  if (!picture.isNull()) painter.drawImage(target, picture);
  // Saving the state returns the painter to the caller with its own pen and brush.
  painter.save();
  painter.setPen(QPen(Qt::black, 1));
  painter.setBrush(Qt::NoBrush);
  // A one-pixel outline reaches one pixel beyond the rectangle's width and height, so a 24-pixel
  // side is drawn as 23 to keep the right and bottom edges inside bounds.
  painter.drawRect(bounds.adjusted(0, 0, -1, -1));
  painter.restore();
}

}  // namespace video
