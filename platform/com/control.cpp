#include "com/control.h"

#include <QPainter>

namespace com {

void DrawPlainDesign(QPainter& painter, const QRect& bounds) {
  painter.fillRect(bounds, QColor(192, 192, 192));
  painter.setPen(Qt::black);
  painter.drawRect(bounds.adjusted(0, 0, -1, -1));
}

}  // namespace com
