#include "sender/main_window.h"

#include <algorithm>
#include <cstdio>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QLayout>
#include <QMenu>
#include <QShortcut>
#include <QTimer>

#include "common/twips.h"
#include "common/wrapping_menu_bar.h"
#include "host/control_host.h"
#include "sender/status_line.h"
#include "sender/status_text.h"
#include "video/video_lib.h"

namespace sender {

namespace {

using apps::Twips;
// Design placements (the rest below are pixels of our own).
constexpr int kCaptureWidth = Twips(3855), kCaptureHeight = Twips(2415);
constexpr int kStatus1X = 0, kStatus1Width = Twips(855);
constexpr int kStatus2X = Twips(900), kStatus2Width = Twips(5475);
constexpr int kStatusHeight = Twips(255);
constexpr int kStatusFromBottom = 18;  // status lines sit this far above the inner bottom
constexpr int kStatusRoom = 22;        // room kept under the capture picture for them
constexpr int kInnerWidth = 430, kInnerHeight = 230;
constexpr int kStatusGap = 2;  // between the two status lines, as in the design (60 - 57 - 1)
// The widest frame rate StatusZeile1 shows; its width follows this text in the font in use.
constexpr const char* kWidestFps = "999.9 fps ";
constexpr const char* kHint =
    "Quelle wählen …\n\nIm Menü „Quelle“ eine Kamera, das Testbild oder eine Videodatei "
    "(F6, F7) wählen.";

// These names are both the first caption of a view and the key by which its closing is recognised,
// so they must differ from each other and contain no colon.
const char* ViewName(SenderView view) {
  switch (view) {
    case SenderView::kKamerabild:
      return "Kamerabild";
    case SenderView::kEncoder:
      return "Encoder Ausgang";
    case SenderView::kDecoder:
      return "Decoder Ausgang";
  }
  return "";
}

QString Q(const std::string& s) {
  return QString::fromStdString(s);
}

template <class I>
com::Ptr<I> Make(const ControlFactory& factory, std::string_view prog_id) {
  com::Ptr<I> control = factory(prog_id).template As<I>();
  if (!control) throw host::HostError(std::string(prog_id) + " lacks its interface");
  return control;
}

}  // namespace

ControlFactory HostControlFactory() {
  return [](std::string_view prog_id) { return host::CreateControl(prog_id); };
}

struct MainWindow::RateElement : host::EventSink<video::_DConstantRateEvents> {
  MainWindow* w = nullptr;
  int16_t index = 0;
  com::Ptr<video::_DConstantRate> control;
  host::EventConnection connection;
  // Disconnect reaches the user-interface thread through the control's own hand-off.
  void Disconnect() override { w->logic_->OnDisconnect(index); }
};

MainWindow::MainWindow(ControlFactory factory, apps::UserDialogs& dialogs)
    : factory_(std::move(factory)), dialogs_(dialogs) {
  setObjectName("Main");
  setWindowTitle(QString::fromUtf8(kMainCaption));

  form_ = new QWidget(this);
  form_->setObjectName("Main_form");
  setCentralWidget(form_);
  form_->installEventFilter(this);

  SenderControls controls{Make<video::_DVideoCapture>(factory_, video::kProgIdVideoCapture),
                          Make<video::_DCodec>(factory_, video::kProgIdCodec),
                          Make<video::_DCodec>(factory_, video::kProgIdCodec),
                          Make<video::_DFrameControl>(factory_, video::kProgIdFrameControl),
                          Make<video::_DCommand>(factory_, video::kProgIdCommand),
                          Make<video::_DCodec>(factory_, video::kProgIdCodec)};
  rates_[0] = MakeRate(0);
  PlaceControls(controls.capture);

  logic_ = std::make_unique<SenderLogic>(std::move(controls), *this, *this, dialogs_,
                                         &SecondsSinceMidnight);
  logic_->on_menus_changed = [this] { ShowMenus(); };
  logic_->on_capture_started = [this] { GrowToPicture(); };
  logic_->pipeline().SetAfterFrame([this] {
    if (!hint_->isHidden()) hint_->hide();  // a picture came
    EmitStats();
  });
  logic_->stream_watch().SetAfterReport([this] { EmitStats(); });

  BuildMenus();
  ShowMenus();
  FitStatusLines();
  resize(kInnerWidth, kInnerHeight + menu_bar_->heightForWidth(kInnerWidth));

  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  esc->setContext(Qt::WindowShortcut);
  connect(esc, &QShortcut::activated, this, [this] { logic_->StopAvi(); });
}

void MainWindow::PlaceControls(const com::Ptr<video::_DVideoCapture>& capture) {
  capture_site_ = new host::ControlSite(capture, form_);
  capture_site_->setObjectName("VideoCapture1");
  capture_site_->setGeometry(0, 0, kCaptureWidth, kCaptureHeight);

  hint_ = new QLabel(QString::fromUtf8(kHint), form_);
  hint_->setObjectName("Hinweis");
  hint_->setAlignment(Qt::AlignCenter);
  hint_->setWordWrap(true);
  hint_->setGeometry(capture_site_->geometry());

  status1_ = new QLabel(QStringLiteral("fps "), form_);
  status1_->setObjectName("StatusZeile1");
  status1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status2_ = new StatusLine(form_);
  status2_->setObjectName("StatusZeile2");
  status2_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  // Every figure stays readable: with several receivers the line wraps and grows.
  status2_->setWordWrap(true);
  status2_->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  status2_->installEventFilter(this);
  for (QLabel* status : {status1_, status2_}) {
    status->setAutoFillBackground(true);  // opaque: never a picture showing through
    status->raise();
  }
  status1_->setGeometry(kStatus1X, 208, kStatus1Width, kStatusHeight);
  status2_->setGeometry(kStatus2X, 208, kStatus2Width, kStatusHeight);
  capture_site_->installEventFilter(this);  // the window follows every size of the picture
}

MainWindow::~MainWindow() = default;

std::unique_ptr<MainWindow::RateElement> MainWindow::MakeRate(int16_t index) {
  auto element = std::make_unique<RateElement>();
  element->w = this;
  element->index = index;
  element->control = Make<video::_DConstantRate>(factory_, video::kProgIdConstantRate);
  element->connection = host::Connect(element->control, element.get());
  return element;
}

QMenu* MainWindow::AddMenu(QMenu* parent, const char* name, const char* caption) {
  QMenu* m = parent ? parent->addMenu(QString::fromUtf8(caption))
                    : menu_bar_->addMenu(QString::fromUtf8(caption));
  m->setObjectName(name);
  m->menuAction()->setObjectName(name);
  return m;
}

QAction* MainWindow::AddSeparator(QMenu* menu, const char* name) {
  // The design's caption "-" is a separator line; as a text the style would draw it too.
  QAction* s = menu->addSeparator();
  s->setObjectName(name);
  return s;
}

// The menus then show the logic's state again (a checkable entry has flipped its own mark,
// which is the logic's to decide).
QAction* MainWindow::AddEntry(QMenu* menu, const char* name, const char* caption,
                              const QKeySequence& key, std::function<void()> action) {
  QAction* a = menu->addAction(QString::fromUtf8(caption));
  a->setObjectName(name);
  a->setShortcut(key);
  connect(a, &QAction::triggered, this, [this, action = std::move(action)] {
    action();
    ShowMenus();
  });
  return a;
}

void MainWindow::BuildMenus() {
  menu_bar_ = new apps::WrappingMenuBar(this);
  setMenuWidget(menu_bar_);
  BuildSourceMenus();
  BuildCodecMenus();
  BuildOptionenMenu();
  SenderLogic& l = *logic_;
  QMenu* menu_connections = AddMenu(nullptr, "menu_connections", "&Verbindungen");
  menu_connections->menuAction()->setEnabled(false);
  SetUpConnectionMenu(menu_connections, [&l](int16_t index) { l.MenuConnection(index); });
  CreateMenuConnection(0);
  SetMenuConnectionCaption(0, "VERBINDUNG");
  SetMenuConnectionVisible(0, true);
}

void MainWindow::BuildSourceMenus() {
  SenderLogic& l = *logic_;
  QMenu* datei = AddMenu(nullptr, "menu_datei", "&Datei");
  menu_saveasavi_ = AddMenu(datei, "menu_saveasavi", "&Speichern als AVI");
  menu_saveasavi1_ =
      AddEntry(menu_saveasavi_, "menu_saveasavi1", "Sequenz", {}, [&l] { l.MenuSequence(); });
  AddEntry(menu_saveasavi_, "menu_saveasavi2", "einzelnes Bild", {}, [&l] { l.MenuSingleFrame(); });
  AddSeparator(datei, "menu_d1");
  AddEntry(datei, "menu_ende", "&Beenden", {}, [this] { close(); });
  connect(datei, &QMenu::aboutToShow, this, [&l] { l.DateiOpening(); });

  QMenu* edit = AddMenu(nullptr, "menu_edit", "&Bearbeiten");
  menu_copy_ = AddEntry(edit, "menu_copy", "&Kopieren", QKeySequence(Qt::CTRL | Qt::Key_Insert),
                        [this] { CopyPicture(); });
  connect(edit, &QMenu::aboutToShow, this, [&l] { l.EditOpening(); });
  connect(edit, &QMenu::aboutToHide, this, [&l] { l.EditClosed(); });

  menu_quelle_ = AddMenu(nullptr, "menu_quelle", "&Quelle");
  menu_q1_ = AddSeparator(menu_quelle_, "menu_q1");
  AddEntry(menu_quelle_, "menu_avi", "Avi-Datei", QKeySequence(Qt::Key_F6),
           [&l] { l.MenuAvi(false); });
  AddEntry(menu_quelle_, "menu_avi_loop", "Avi-Datei (endlos)", QKeySequence(Qt::Key_F7),
           [&l] { l.MenuAvi(true); });
  AddEntry(menu_quelle_, "menu_url", "Netzwerkstrom (URL)...", QKeySequence(),
           [&l] { l.MenuUrl(); });
}

void MainWindow::BuildCodecMenus() {
  SenderLogic& l = *logic_;
  QMenu* codec = AddMenu(nullptr, "menu_codec", "&Komprimierung");
  AddEntry(codec, "menu_selectcodec", "&Auswahl...", QKeySequence(Qt::Key_F2),
           [&l] { l.MenuSelectCodec(); });
  codec->setToolTipsVisible(true);  // a preset that cannot encode here says why
  int key = Qt::Key_F3;
  for (const CodecPreset& preset : kCodecPresets)
    menu_presets_.push_back(AddEntry(codec, preset.menu, preset.caption, QKeySequence(key++),
                                     [&l, &preset] { l.MenuCodecPreset(preset); }));
  AddEntry(codec, "menu_nocodec", "keine Komprimierung", QKeySequence(Qt::Key_F5),
           [&l] { l.MenuNoCodec(); });

  QMenu* ansicht = AddMenu(nullptr, "menu_ansicht", "&Ansicht");
  AddEntry(ansicht, "menu_ansicht_kamerabild", "Kamerabild", {},
           [this] { OpenView(SenderView::kKamerabild); });
  AddEntry(ansicht, "menu_ansicht_encoderausgang", "Encoder-Ausgang", {},
           [this] { OpenView(SenderView::kEncoder); });
  AddEntry(ansicht, "menu_ansicht_decoderausgang", "Decoder-Ausgang", {},
           [this] { OpenView(SenderView::kDecoder); });
}

void MainWindow::BuildOptionenMenu() {
  SenderLogic& l = *logic_;
  QMenu* optionen = AddMenu(nullptr, "menu_optionen", "&Optionen");
  menu_preview_ = AddEntry(optionen, "menu_preview", "Preview", {}, [&l] { l.MenuPreview(); });
  AddSeparator(optionen, "menu_o1");
  menu_dlg_format_ =
      AddEntry(optionen, "menu_dlg_format", "&Format-Dialog", {}, [&l] { l.MenuDlgFormat(); });
  menu_dlg_source_ =
      AddEntry(optionen, "menu_dlg_source", "&Source-Dialog", {}, [&l] { l.MenuDlgSource(); });
  menu_dlg_display_ =
      AddEntry(optionen, "menu_dlg_display", "&Display-Dialog", {}, [&l] { l.MenuDlgDisplay(); });
  menu_dlg_compression_ = AddEntry(optionen, "menu_dlg_compression", "&Compression-Dialog", {},
                                   [&l] { l.MenuDlgCompression(); });
  AddSeparator(optionen, "menu_o2");
  menu_quittung_ = AddEntry(optionen, "menu_quittung", "bei UDP Quittungen erforderlich", {},
                            [&l] { l.MenuQuittung(); });
  menu_qualitaet_ = AddEntry(optionen, "menu_qualitaet", "Qualität je nach Pufferstand setzen", {},
                             [&l] { l.MenuQualitaet(); });
  for (QAction* a : {menu_saveasavi1_, menu_preview_, menu_quittung_, menu_qualitaet_})
    a->setCheckable(true);
  connect(optionen, &QMenu::aboutToShow, this, [&l] { l.OptionenOpening(); });
}

void MainWindow::ShowMenus() {
  const SenderMenus& m = logic_->menus();
  for (const auto& [index, device] : m.devices) {
    QAction*& a = menu_device_[index];
    if (!a) {
      a = new QAction(menu_quelle_);
      a->setObjectName(QString("menu_device(%1)").arg(index));
      a->setCheckable(true);
      menu_quelle_->insertAction(menu_q1_, a);
      const int16_t i = index;
      connect(a, &QAction::triggered, this, [this, i] {
        logic_->MenuDevice(i);
        ShowMenus();
      });
    }
    a->setText(QString::fromUtf8(device.caption));
    a->setEnabled(device.enabled);
    a->setChecked(device.checked);
    a->setVisible(device.visible);
  }
  menu_saveasavi_->menuAction()->setEnabled(m.saveasavi_enabled);
  menu_saveasavi1_->setChecked(m.saveasavi1_checked);
  menu_copy_->setEnabled(m.copy_enabled);
  menu_preview_->setChecked(m.preview_checked);
  menu_dlg_format_->setEnabled(m.dlg_format_enabled);
  menu_dlg_source_->setEnabled(m.dlg_source_enabled);
  menu_dlg_display_->setEnabled(m.dlg_display_enabled);
  menu_dlg_compression_->setEnabled(m.dlg_compression_enabled);
  menu_quittung_->setChecked(m.quittung_checked);
  menu_qualitaet_->setChecked(m.qualitaet_checked);
  // An empty window says how to begin.
  hint_->setVisible(!logic_->CopyAllowed());
  for (std::size_t i = 0; i < menu_presets_.size(); ++i) {
    menu_presets_[i]->setEnabled(m.presets[i].enabled);
    menu_presets_[i]->setToolTip(Q(m.presets[i].tooltip));
  }
}

int MainWindow::StatusRowHeight() const {
  return std::max({kStatusHeight, status1_->height(), status2_->height()});
}

void MainWindow::FitStatusLines() {
  // Design sizes where the font allows, more where its texts need it.
  const int fps_width = status1_->fontMetrics().horizontalAdvance(QString::fromUtf8(kWidestFps)) +
                        2 * status1_->frameWidth() + 2 * status1_->margin() + 4;
  status1_->resize(std::max(kStatus1Width, fps_width),
                   std::max(kStatusHeight, status1_->sizeHint().height()));
  status2_->move(status1_->width() + kStatusGap + 1, status2_->y());
  const int width2 = form_->width() > 60 ? form_->width() - status2_->x() : status2_->width();
  status2_->resize(width2, std::max(kStatusHeight, status2_->heightForWidth(width2)));
  // Never smaller than the design, and always room for the picture and the status lines.
  const int room = kStatusRoom - kStatusHeight + StatusRowHeight();
  form_->setMinimumSize(std::max(kInnerWidth, capture_site_->width()),
                        std::max(kInnerHeight, capture_site_->height() + room));
  LayoutStatusLines();
}

void MainWindow::GrowToPicture() {
  FitStatusLines();
  // Before the window first shows, its layout has not given the inner area its size yet.
  if (layout()) layout()->activate();
  const int room = kStatusRoom - kStatusHeight + StatusRowHeight();
  const int need_height = capture_site_->height() + room;
  const int need_width = capture_site_->width();
  const int grow_height = std::max(0, need_height - form_->height());
  const int grow_width = std::max(0, need_width - form_->width());
  if (grow_height || grow_width) resize(width() + grow_width, height() + grow_height);
  hint_->setGeometry(capture_site_->geometry());
}

void MainWindow::CopyPicture() {
  // Ctrl+Ins reaches here without the menu opening: it copies only while capturing.
  if (!logic_->CopyAllowed()) return;
  QWidget* picture =
      capture_site_->control_window() ? capture_site_->control_window() : capture_site_;
  QGuiApplication::clipboard()->setPixmap(picture->grab());
}

// Makes the view on first use and otherwise only shows the existing one. The reference picks the
// member that holds this view, so the new window is stored where View looks for it.
void MainWindow::OpenView(SenderView view) {
  QPointer<Anzeige>& ref = view == SenderView::kKamerabild ? kamerabild_
                           : view == SenderView::kEncoder  ? ansicht_encoder_
                                                           : ansicht_decoder_;
  if (!ref) {
    ref = new Anzeige(
        factory_,
        [this](const std::string& name) {
          // Anzeige passes the caption up to its first colon, and that name decides which pointer
          // is cleared. Clearing it here matters because Qt deletes a closed window later, from
          // the event loop; a view opened again before that gets a new window.
          if (name == ViewName(SenderView::kKamerabild)) kamerabild_ = nullptr;
          if (name == ViewName(SenderView::kEncoder)) ansicht_encoder_ = nullptr;
          if (name == ViewName(SenderView::kDecoder)) ansicht_decoder_ = nullptr;
        },
        this);
    ref->SetCaption(ViewName(view));
  }
  ref->show();
}

// Null when the view is not open, which is a normal state and not an error; ViewShow and
// SetViewCaption both allow for it.
Anzeige* MainWindow::View(SenderView view) const {
  switch (view) {
    case SenderView::kKamerabild:
      return kamerabild_.data();
    case SenderView::kEncoder:
      return ansicht_encoder_.data();
    case SenderView::kDecoder:
      return ansicht_decoder_.data();
  }
  return nullptr;
}

com::Ptr<video::_DVideoShow> MainWindow::ViewShow(SenderView view) {
  Anzeige* w = View(view);
  return w ? w->VideoShow1() : nullptr;
}

// A new caption has to begin with the view's name, followed by a colon if more text comes after
// it, or closing the window will not be matched to its view. Without an open view the call does
// nothing.
void MainWindow::SetViewCaption(SenderView view, const std::string& caption) {
  if (Anzeige* w = View(view)) w->SetCaption(caption);
}

void MainWindow::SetStatusZeile1(const std::string& text) {
  status1_->setText(Q(text));
}
void MainWindow::SetStatusZeile2(const std::string& text) {
  status2_->setText(Q(text));
  // A text that needs another row makes the line (and, if need be, the window) taller at once.
  // A line is built in steps each frame (format, figures, buffers): it gets smaller only once
  // the steps are done, else a long line would shrink and grow again with every frame.
  const int need = Status2Need();
  if (need > status2_->height()) {
    taller_seen_ = 0;
    GrowToPicture();
  } else if (need < status2_->height() && !shrink_pending_) {
    shrink_pending_ = true;
    QTimer::singleShot(0, this, [this] {
      shrink_pending_ = false;
      const int done = Status2Need();
      if (done >= status2_->height()) {
        taller_seen_ = 0;
        if (done > status2_->height()) GrowToPicture();
        return;
      }
      // Receivers' figures change their widths from frame to frame: a line that lost only some
      // of its rows keeps them for a while, else it (and the window) would be laid out anew
      // with every frame. Back to one row it shrinks at once.
      if (done <= one_row_need_ || ++taller_seen_ >= kShrinkAfterFrames) {
        taller_seen_ = 0;
        GrowToPicture();
      }
    });
  }
}
// The last answer is kept: laying out a line with the figures of many receivers costs more
// than the rest of the frame's status work.
int MainWindow::Status2Need() {
  if (status2_->text() != fit_text_ || status2_->width() != fit_width_ ||
      status2_->font() != fit_font_) {
    fit_text_ = status2_->text();
    fit_width_ = status2_->width();
    fit_font_ = status2_->font();
    fit_need_ = std::max(kStatusHeight, status2_->heightForWidth(fit_width_));
    // Each frame's line starts with the format alone: the least need seen is one row's.
    if (status2_->font() != row_font_ || fit_width_ != row_width_ || fit_need_ < one_row_need_) {
      row_font_ = status2_->font();
      row_width_ = fit_width_;
      one_row_need_ = fit_need_;
    }
  }
  return fit_need_;
}
std::string MainWindow::StatusZeile2() {
  return status2_->text().toStdString();
}

// Prints only the line that changed since the last call: if just the second status text differs, a
// single "StatusZeile2:" line appears. Does nothing unless SetStatsOutput has turned the output
// on.
void MainWindow::EmitStats() {
  if (!stats_) return;
  const std::string s1 = status1_->text().toStdString();
  const std::string s2 = status2_->text().toStdString();
  if (s1 != printed1_) std::printf("StatusZeile1: %s\n", s1.c_str());
  if (s2 != printed2_) std::printf("StatusZeile2: %s\n", s2.c_str());
  // Output to a pipe is buffered in blocks, so without the flush a reading program would get the
  // changes late.
  if (s1 != printed1_ || s2 != printed2_) std::fflush(stdout);
  printed1_ = s1;
  printed2_ = s2;
}

com::Ptr<video::_DConstantRate> MainWindow::ConstantRate1(int16_t index) {
  auto it = rates_.find(index);
  return it == rates_.end() ? nullptr : it->second->control;
}

// An element already stored under this index is replaced and destroyed at once. MakeRate runs
// before the map is touched, so an exception leaves no null entry behind.
void MainWindow::CreateConstantRate1(int16_t index) {
  rates_[index] = MakeRate(index);
}

// Element 0 and unknown indexes are left alone. The entry leaves the map at once, so the index is
// free again, while the control itself lives a little longer.
void MainWindow::DestroyConstantRate1(int16_t index) {
  auto it = rates_.find(index);
  if (index == 0 || it == rates_.end()) return;
  // Shared ownership lets the timer's lambda carry the element; its copy is the last one, and the
  // control goes with it.
  std::shared_ptr<RateElement> element(std::move(it->second));
  rates_.erase(it);
  // Ended here and not with the delayed release, so no further Disconnect for this index reaches
  // verb_ after a new element may have taken its place.
  element->connection.Disconnect();
  // The control may be raising Disconnect right now: let it go after that event returns.
  QTimer::singleShot(0, qApp, [element] {});
}

void MainWindow::LayoutStatusLines() {
  // The bottom edge stays where the design has it; taller lines grow upwards.
  const int y = form_->height() - kStatusFromBottom - (StatusRowHeight() - kStatusHeight);
  status1_->move(status1_->x(), y);
  status2_->move(status2_->x(), y);
  if (form_->width() > 60) status2_->resize(form_->width() - status2_->x(), status2_->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Resize) LayoutStatusLines();
  if (watched == capture_site_ && event->type() == QEvent::Resize) GrowToPicture();
  if (watched == status2_ && event->type() == QEvent::MouseButtonDblClick) {
    logic_->FlipConnectionZero();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  logic_->Unload();
  for (Anzeige* view : {kamerabild_.data(), ansicht_encoder_.data(), ansicht_decoder_.data()})
    if (view) view->close();
  event->accept();
}

}  // namespace sender
