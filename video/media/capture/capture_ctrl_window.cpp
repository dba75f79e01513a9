#include "media/capture/capture_ctrl_window.h"

#include <QEvent>
#include <QPainter>

#include "frame/toolbox_bitmap.h"
#include "media/show/banded_paint.h"
#include "media/show/dib_draw.h"
#include "video/video_capture.h"

namespace video {
namespace {

QColor Background(com::Color c, const QWidget* w) {
  if (c.value & 0x80000000u) return w->palette().color(QPalette::Window);  // a system colour
  return QColor(int(c.value & 0xFF), int(c.value >> 8 & 0xFF), int(c.value >> 16 & 0xFF));
}

}  // namespace

CaptureCtrlWindow::CaptureCtrlWindow(QWidget* parent, Hooks hooks)
    : QWidget(parent), hooks_(std::move(hooks)) {
  setObjectName("VideoCapture");
}

void CaptureCtrlWindow::ShowFrame(const BitmapInfoHeader* bmph, const void* data, QRect target) {
  frame_ = DibDraw::ToImage(bmph, data);
  target_ = target;
  repaint();
}

void CaptureCtrlWindow::ClearFrame() {
  frame_ = QImage();
  update();
}

bool CaptureCtrlWindow::event(QEvent* event) {
  if (event->type() != QEvent::Type(kCaptureEditCopyEvent)) return QWidget::event(event);
  event->setAccepted(hooks_.edit_copy());
  return true;
}

void CaptureCtrlWindow::paintEvent(QPaintEvent*) {
  QPainter p(this);
  if (!hooks_.user_mode()) {
    DrawToolboxBitmap(p, this, rect(), kBitmapVideoCapture);
    return;
  }
  p.fillRect(rect(), Background(hooks_.back_color(), this));
  if (!frame_.isNull()) PaintInBands(p, target_, [&] { p.drawImage(target_, frame_); });
}

}  // namespace video
