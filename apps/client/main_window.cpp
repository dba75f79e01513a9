#include "client/main_window.h"

#include <algorithm>
#include <cstdint>

#include <QAction>
#include <QFrame>
#include <QIcon>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QResizeEvent>

#include "client/client_event_sinks.h"
#include "client/dlg_codec.h"
#include "client/dlg_connect.h"
#include "common/qt_user_dialogs.h"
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
    // A minimised window has no useful inner size, so the last layout is kept.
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
  c.make_command = [] { return host::CreateControl<video::_DCommand>(video::kProgIdCommand); };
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
  // Opaque, so nothing of the picture shows through it.
  statuszeile_->setAutoFillBackground(true);
  statuszeile_->setGeometry(0, Twips(3840), Twips(4095), Twips(255));
  setWindowIcon(QIcon(QStringLiteral(":/client/client.png")));

  BuildMenus();

  logic_ = std::make_unique<MainLogic>(controls_, dialogs, first_port);
  logic_->on_caption_changed = [this] {
    setWindowTitle(QString::fromStdString(logic_->caption()));
  };
  logic_->on_status_changed = [this] { ShowStatus(QString::fromStdString(logic_->status())); };
  sinks_ = std::make_unique<ClientEventSinks>(
      controls_, *logic_, [this] { FitToPicture(); },
      [this](int width, int height) { OnPictureSize(width, height); });

  // The inner area of the design, the status line along its bottom.
  UpdateMinimumSize();
  resize(DesignInnerSize().width(), DesignInnerSize().height() + menuBar()->sizeHint().height());
  timer1_ = std::make_unique<kit::WindowTimer>([this] { logic_->Tick(); });
  timer1_->Start(1000);
}

// The timer goes first, since its callback calls the logic.
MainWindow::~MainWindow() {
  timer1_.reset();
  sinks_.reset();  // no event reaches the logic once it starts going
  logic_.reset();
}

void MainWindow::BuildMenus() {
  auto add_command = [this](const char* name, const QString& caption, void (MainWindow::*fn)()) {
    QAction* action = menuBar()->addAction(caption);
    action->setObjectName(name);
    connect(action, &QAction::triggered, this, [this, fn] { (this->*fn)(); });
  };
  add_command("menu_start", QStringLiteral("&Start"), &MainWindow::MenuStart);
  add_command("menu_stop", QStringLiteral("S&top"), &MainWindow::MenuStop);
  add_command("menu_codec", QStringLiteral("&Codec"), &MainWindow::MenuCodec);

  QMenu* ansicht = menuBar()->addMenu(QStringLiteral("&Ansicht"));
  ansicht->setObjectName("menu_ansicht");
  ansicht->menuAction()->setObjectName("menu_ansicht");
  menu_anpassen_ = ansicht->addAction(QStringLiteral("Bild an &Fenster anpassen"));
  menu_anpassen_->setObjectName("menu_anpassen");
  menu_anpassen_->setCheckable(true);
  connect(menu_anpassen_, &QAction::triggered, this,
          [this](bool checked) { SetPictureFitsWindow(checked); });
  QAction* full_screen = ansicht->addAction(QStringLiteral("&Vollbild"));
  full_screen->setObjectName("menu_vollbild");
  full_screen->setShortcut(QKeySequence(Qt::Key_F11));
  // The shortcut stays when the menu bar is hidden in full screen.
  full_screen->setShortcutContext(Qt::ApplicationShortcut);
  addAction(full_screen);
  connect(full_screen, &QAction::triggered, this, [this] { ToggleFullScreen(); });

  // Ctrl+Q closes the window, as in every desktop program.
  auto* quit = new QAction(QStringLiteral("Beenden"), this);
  quit->setObjectName("menu_ende");
  quit->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Q));
  quit->setShortcutContext(Qt::ApplicationShortcut);
  addAction(quit);
  connect(quit, &QAction::triggered, this, [this] { close(); });
}

// The dialog's own event loop keeps the window's events running while it is open, and OK may call
// ConnectOk several times before it closes. The statistics restart after Cancel too.
void MainWindow::MenuStart() {
  DlgConnect dialog(this, [this](const ConnectFields& f) { return logic_->ConnectOk(f); });
  dialog.SetFields(logic_->ConnectDialogFields());
  CentreOn(&dialog, this);
  dialog.exec();
  RestartStatistics();
}

// Does the work of the dialog's OK without a dialog, for --connect and the script's "start".
bool MainWindow::Connect(const ConnectFields& fields) {
  const bool granted = logic_->ConnectOk(fields);
  RestartStatistics();
  return granted;
}

// Stopping and starting the timer along with the counters puts the next Tick a full second after
// the restart, not partway through an old interval.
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
  // The user has already been shown the reason, so no dialog opens.
  if (!fields) return;
  DlgCodec dialog(this, [this](const CodecFields& f) { return logic_->CodecOk(f); });
  dialog.SetFields(*fields);
  CentreOn(&dialog, this);
  dialog.exec();
}

int MainWindow::StatusHeight() const {
  return std::max(Twips(255), statuszeile_->sizeHint().height());
}

void MainWindow::ShowStatus(const QString& text) {
  statuszeile_->setText(text);
  UpdateMinimumSize();
}

void MainWindow::UpdateMinimumSize() {
  // As narrow as the window may get after a picture (3225 twips outside), but never narrower
  // than the menu bar's entries, the status line's text or the caption in the title bar; as low as
  // the status line with a strip of picture above it.
  const int around = frameGeometry().width() - centralWidget()->width();
  const int width =
      std::max({Twips(3225) - around, statuszeile_->sizeHint().width(),
                isFullScreen() ? 0 : menuBar()->sizeHint().width(),
                isFullScreen() ? 0 : apps::TitleBarWidth(*this, windowTitle()) - around});
  const int height = StatusHeight() + Twips(30);
  if (centralWidget()->minimumSize() == QSize(width, height)) return;
  centralWidget()->setMinimumSize(width, height);
  // A window grows to show the text; in full screen the screen is the limit.
  if (!isFullScreen() && centralWidget()->width() < width)
    resize(size() + QSize(width - centralWidget()->width(), 0));
}

void MainWindow::changeEvent(QEvent* event) {
  QMainWindow::changeEvent(event);
  if ((event->type() == QEvent::FontChange || event->type() == QEvent::WindowTitleChange) &&
      statuszeile_) {
    UpdateMinimumSize();
    LayOut();
  }
}

void MainWindow::LayOut() {
  const QSize inner = centralWidget()->size();
  const int status_height = StatusHeight();
  // Below the picture, always: the picture takes what is left above it.
  const int status_top = std::max(1, inner.height() - status_height);
  statuszeile_->setGeometry(0, status_top, inner.width(), status_height);
  statuszeile_->raise();
  picture1_->setGeometry(0, 0, inner.width(), status_top);
  if (scaling()) {
    // The largest picture of its own aspect that the frame holds, in its middle.
    const QSize frame = picture1_->size();
    QSize shown =
        picture_size_.isEmpty() ? frame : picture_size_.scaled(frame, Qt::KeepAspectRatio);
    video_show_site_->setGeometry((frame.width() - shown.width()) / 2,
                                  (frame.height() - shown.height()) / 2, shown.width(),
                                  shown.height());
  }
}

void MainWindow::SetPictureFitsWindow(bool on) {
  fits_window_ = on;
  menu_anpassen_->setChecked(on);
  ApplyScaling();
}

void MainWindow::ToggleFullScreen() {
  if (isFullScreen()) {
    menuBar()->show();
    showNormal();
  } else {
    menuBar()->hide();
    showFullScreen();
  }
  ApplyScaling();
}

bool MainWindow::scaling() const {
  // Full screen always scales: a small picture in a corner of the screen helps nobody.
  return fits_window_ || isFullScreen();
}

void MainWindow::ApplyScaling() {
  const bool on = scaling();
  try {
    controls_.video_show->SetAutoSize(!on);
    controls_.video_show->SetStretch(on);
  } catch (const std::exception&) {
    // A view that cannot scale keeps drawing at the picture's size.
  }
  if (on) {
    LayOut();
    return;
  }
  // Back to the design: the picture at its own size in the corner, the window around it.
  video_show_site_->move(0, 0);
  if (!picture_size_.isEmpty()) video_show_site_->resize(picture_size_);
  if (!isMaximized()) FitToPicture();
  LayOut();
}

void MainWindow::OnPictureSize(int width, int height) {
  if (width <= 0 || height <= 0) return;
  picture_size_ = QSize(width, height);
  if (scaling()) LayOut();
}

void MainWindow::FitToPicture() {
  // A scaled picture follows the window, not the other way round.
  if (scaling()) {
    LayOut();
    return;
  }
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
         fit(int64_t(picture.height()) + around_height + StatusHeight() + Twips(30)));
}

}  // namespace client
