#pragma once
// The VideoCapture control's own window: its background, the film frame played last, or the
// design-time look; WM_CAP_EDIT_COPY sent to it copies the current frame. What it needs of the
// control comes through three hooks, so the window knows nothing of the control's class.
//
// Thread: the control's.

#include <functional>

#include <QImage>
#include <QRect>
#include <QWidget>

#include "com/color.h"
#include "video/bitmap_info_header.h"

namespace video {

class CaptureCtrlWindow : public QWidget {
 public:
  struct Hooks {
    std::function<bool()> user_mode;         // false: draw the design-time look
    std::function<com::Color()> back_color;  // the control's BackColor
    std::function<bool()> edit_copy;         // the control's EditCopy
  };

  CaptureCtrlWindow(QWidget* parent, Hooks hooks);

  void ShowFrame(const BitmapInfoHeader* bmph, const void* data, QRect target);
  void ClearFrame();
  const QImage& frame() const { return frame_; }

  bool event(QEvent* event) override;

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  Hooks hooks_;
  QImage frame_;
  QRect target_;
};

}  // namespace video
