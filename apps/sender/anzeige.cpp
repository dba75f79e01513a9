#include "sender/anzeige.h"

#include <QCloseEvent>

#include "common/twips.h"
#include "video/video_lib.h"

namespace sender {

namespace {
using apps::Twips;
// The design sizes.
constexpr int kWindowWidth = Twips(3345), kWindowHeight = Twips(2670);
constexpr int kShowWidth = Twips(3255), kShowHeight = Twips(2535);
}  // namespace

Anzeige::Anzeige(const ControlFactory& factory, std::function<void(const std::string&)> on_closed,
                 QWidget* main_window)
    : QWidget(main_window, Qt::Window), on_closed_(std::move(on_closed)) {
  setObjectName("Anzeige");
  setAttribute(Qt::WA_DeleteOnClose);
  if (main_window) setWindowIcon(main_window->windowIcon());
  resize(kWindowWidth, kWindowHeight);
  show_ = factory(video::kProgIdVideoShow).As<video::_DVideoShow>();
  site_ = new host::ControlSite(show_, this);
  site_->setObjectName("VideoShow1");
  site_->setGeometry(0, 0, kShowWidth, kShowHeight);
  sink_.w = this;
  connection_ = host::Connect(show_, &sink_);
}

Anzeige::~Anzeige() {
  // Ends the events before the members go, so Resize cannot reach a half-destroyed window.
  connection_.Disconnect();
}

void Anzeige::SetCaption(const std::string& caption) {
  setWindowTitle(QString::fromStdString(caption));
}

std::string Anzeige::Caption() const {
  return windowTitle().toStdString();
}

void Anzeige::closeEvent(QCloseEvent* event) {
  const std::string caption = Caption();
  // "Encoder Ausgang: 12" yields "Encoder Ausgang"; without a colon, find returns npos and substr
  // yields the whole caption.
  if (on_closed_) on_closed_(caption.substr(0, caption.find(':')));
  event->accept();
}

void Anzeige::FitToPicture() {
  if (isMinimized()) return;
  // The inner area fits the picture exactly; Qt sizes a window by its inner area.
  QWidget* picture = site_->control_window() ? site_->control_window() : site_;
  const QSize size = picture->size();
  site_->resize(size);
  resize(size);
}

}  // namespace sender
