#include "media/capture/preview_widget.h"

#include <QPainter>

#include "media/show/banded_paint.h"

namespace video {

void PreviewWidget::paintEvent(QPaintEvent*) {
  QPainter p(this);
  p.fillRect(rect(), Qt::black);
  if (image_.isNull()) return;
  const QRect target = scale_ ? rect() : image_.rect();
  PaintInBands(p, target, [&] { p.drawImage(target, image_); });
}

}  // namespace video
