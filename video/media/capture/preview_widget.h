#pragma once
// The capture window's preview: the latest frame, at image size or scaled to the window.
//
// Thread: the capture window's.

#include <QImage>
#include <QWidget>

namespace video {

class PreviewWidget : public QWidget {
 public:
  explicit PreviewWidget(QWidget* parent) : QWidget(parent) {
    setObjectName("CaptureWindow");
    setAttribute(Qt::WA_OpaquePaintEvent);
  }
  void SetFrame(QImage image) {
    image_ = std::move(image);
    update();
  }
  void SetScale(bool on) {
    scale_ = on;
    update();
  }
  const QImage& image() const { return image_; }

 protected:
  void paintEvent(QPaintEvent*) override;

 private:
  QImage image_;
  bool scale_ = false;
};

}  // namespace video
