#include "client/main_window.h"

#include <algorithm>
#include <cstdint>

#include <QFrame>
#include <QLabel>
#include <QMenuBar>
#include <QResizeEvent>

#include "client/client_event_sinks.h"
#include "client/dlg_codec.h"
#include "client/dlg_connect.h"
#include "host/control_host.h"
#include "host/control_site.h"
#include "thread/window_timer.h"
#include "video/video_lib.h"

namespace client {

namespace {

// The inner area of Main: it places the status line at the bottom and lets the picture fill
// the rest whenever its size changes.
class InnerArea : public QWidget {
 public:
  InnerArea(MainWindow* window) : QWidget(window), window_(window) {}

 protected:
  void resizeEvent(QResizeEvent* event) override {
    QWidget::resizeEvent(event);
    if (!window_->isMinimized()) window_->LayOut();
  }

 private:
  MainWindow* window_;
};

}  // namespace

ClientControls MainWindow::CreateControls() {
  ClientControls c;
  c.command = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
  c.decoder = host::CreateControl<video::_DCodec>(video::kProgIdCodec);
  c.frame_control = host::CreateControl<video::_DFrameControl>(video::kProgIdFrameControl);
  c.constant_rate = host::CreateControl<video::_DConstantRate>(video::kProgIdConstantRate);
  c.video_show = host::CreateControl<video::_DVideoShow>(video::kProgIdVideoShow);
  return c;
}

MainWindow::MainWindow(ClientControls controls, apps::UserDialogs& dialogs, int16_t first_port)
    : controls_(std::move(controls)) {
  setObjectName("Main");
  setWindowTitle(QString::fromUtf8(kMainCaption));

  auto* inner = new InnerArea(this);
  inner->setObjectName("Form");
  setCentralWidget(inner);
  picture1_ = new QFrame(inner);
  picture1_->setObjectName("Picture1");
  picture1_->setFrameShape(QFrame::NoFrame);
  picture1_->setAutoFillBackground(true);
  QPalette scroll_bar = picture1_->palette();
  scroll_bar.setColor(QPalette::Window, palette().color(QPalette::Mid));
  picture1_->setPalette(scroll_bar);
  picture1_->setGeometry(0, 0, Twips(3015), Twips(3495));

  video_show_site_ = new host::ControlSite(controls_.video_show, picture1_);
  video_show_site_->setObjectName("VideoShow1");
  video_show_site_->setGeometry(0, 0, Twips(2055), Twips(1695));

  statuszeile_ = new QLabel(QStringLiteral("0 kBit/s"), inner);
  statuszeile_->setObjectName("Statuszeile");
  statuszeile_->setFrameShape(QFrame::Box);
  statuszeile_->setGeometry(0, Twips(3840), Twips(4095), Twips(255));

  auto add_menu = [this](const char* name, const QString& caption, void (MainWindow::*fn)()) {
    QAction* action = menuBar()->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
  };
  add_menu("menu_start", QStringLiteral("Start"), &MainWindow::MenuStart);
  add_menu("menu_stop", QStringLiteral("Stop"), &MainWindow::MenuStop);
  add_menu("menu_codec", QStringLiteral("Codec"), &MainWindow::MenuCodec);

  logic_ = std::make_unique<MainLogic>(controls_, dialogs, first_port);
  logic_->on_caption_changed = [this] {
    setWindowTitle(QString::fromStdString(logic_->caption()));
  };
  logic_->on_status_changed = [this] {
    statuszeile_->setText(QString::fromStdString(logic_->status()));
  };
  sinks_ = std::make_unique<ClientEventSinks>(controls_, *logic_, [this] { FitToPicture(); });

  // The inner area of the design: 4095 x 4095 twips, the status line along its bottom.
  resize(Twips(4095), Twips(4095) + (menuBar()->sizeHint().height()));
  timer1_ = std::make_unique<kit::WindowTimer>([this] { logic_->Tick(); });
  timer1_->Start(1000);
}

MainWindow::~MainWindow() {
  timer1_.reset();
  sinks_.reset();  // no event reaches the logic once it starts going
  logic_.reset();
}

void MainWindow::MenuStart() {
  DlgConnect dialog(this, [this](const ConnectFields& f) { return logic_->ConnectOk(f); });
  dialog.SetFields(logic_->ConnectDialogFields());
  CentreOn(&dialog, this);
  dialog.exec();
  RestartStatistics();
}

bool MainWindow::Connect(const ConnectFields& fields) {
  const bool granted = logic_->ConnectOk(fields);
  RestartStatistics();
  return granted;
}

void MainWindow::RestartStatistics() {
  timer1_->Stop();
  logic_->ConnectDialogClosed();
  timer1_->Start(1000);
}

void MainWindow::MenuStop() {
  logic_->MenuStop();
}

void MainWindow::MenuCodec() {
  const std::optional<CodecFields> fields = logic_->MenuCodec();
  if (!fields) return;
  DlgCodec dialog(this, [this](const CodecFields& f) { return logic_->CodecOk(f); });
  dialog.SetFields(*fields);
  CentreOn(&dialog, this);
  dialog.exec();
}

void MainWindow::LayOut() {
  const QSize inner = centralWidget()->size();
  const int status_height = statuszeile_->height();
  const int status_top = inner.height() - status_height;
  statuszeile_->setGeometry(0, status_top, inner.width(), status_height);
  picture1_->setGeometry(0, 0, inner.width(), status_top > 0 ? status_top : picture1_->height());
}

void MainWindow::FitToPicture() {
  const QWidget* shown =
      video_show_site_->control_window() ? video_show_site_->control_window() : video_show_site_;
  const QSize picture = shown->size();
  // Window border and menu bar around the inner area, as outer minus inner size.
  const int frame_width = frameGeometry().width() - width();
  const int around_width = width() - centralWidget()->width();
  const int around_height = height() - centralWidget()->height();
  // In 64 bits and within what a window may be: the picture's size came from the stream.
  const auto fit = [](int64_t v) { return int(std::clamp<int64_t>(v, 0, QWIDGETSIZE_MAX)); };
  const int64_t outer_width =
      std::max<int64_t>(int64_t(picture.width()) + frame_width + around_width, Twips(3225));
  resize(fit(outer_width - frame_width),
         fit(int64_t(picture.height()) + around_height + statuszeile_->height() + Twips(30)));
}

}  // namespace client
