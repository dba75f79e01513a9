#include "sender/capture_size.h"

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QEvent>
#include <QTimer>

namespace sender {

namespace {

// Answers the format dialog ("DlgVideoFormat") once it shows: the first entry whose label
// starts with the size ("640 x 480", "640 x 480 (MJPG) 30 fps"), then OK; Abbrechen when the
// device does not offer the size.
class FormatDialogAnswer : public QObject {
 public:
  explicit FormatDialogAnswer(QString size) : size_(std::move(size)) {}
  bool offered() const { return offered_; }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    auto* dialog = qobject_cast<QDialog*>(object);
    if (event->type() != QEvent::Show || !dialog || dialog->objectName() != "DlgVideoFormat")
      return false;
    auto* sizes = dialog->findChild<QComboBox*>("sizes");
    for (int i = 0; sizes && i < sizes->count(); ++i) {
      const QString label = sizes->itemText(i);
      if (label == size_ || label.startsWith(size_ + " ")) {
        sizes->setCurrentIndex(i);
        offered_ = true;
        break;
      }
    }
    // After the dialog's own loop has started.
    QTimer::singleShot(0, dialog, offered_ ? &QDialog::accept : &QDialog::reject);
    return false;
  }

 private:
  QString size_;
  bool offered_ = false;
};

}  // namespace

base::Result<void> ChooseCaptureSize(video::_DVideoCapture& capture, int width, int height) {
  const QString size = QString("%1 x %2").arg(width).arg(height);
  FormatDialogAnswer answer(size);
  qApp->installEventFilter(&answer);
  try {
    capture.DlgFormat();
  } catch (const std::exception& e) {
    qApp->removeEventFilter(&answer);
    return base::Fail(e.what());
  }
  qApp->removeEventFilter(&answer);
  if (!answer.offered() || capture.CaptureWidth() != width || capture.CaptureHeight() != height)
    return base::Fail("Das Gerät bietet die Bildgröße " + size.toStdString() + " nicht an");
  return {};
}

}  // namespace sender
