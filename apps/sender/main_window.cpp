#include "main_window.h"

#include <cstdio>
#include <filesystem>
#include <set>

#include <QAction>
#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QMenu>
#include <QLayout>
#include <QMenuBar>
#include <QMouseEvent>
#include <QShortcut>
#include <QTimer>

#include "host/control_host.h"
#include "status_text.h"
#include "video/video_lib.h"

namespace {

// Design placements in pixels (15 twips a pixel).
constexpr int kCaptureWidth = 257, kCaptureHeight = 161;
constexpr int kStatus1X = 0, kStatus1Width = 57;
constexpr int kStatus2X = 60, kStatus2Width = 365;
constexpr int kStatusHeight = 17;
constexpr int kStatusFromBottom = 18;  // status lines sit this far above the inner bottom
constexpr int kStatusRoom = 22;        // room kept under the capture picture for them
constexpr int kInnerWidth = 430, kInnerHeight = 230;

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

// The first file in the current directory that matches *.avi, for the input box's default.
std::string FirstAviFile() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    // Matched as the Windows file system did: without regard to case.
    const QString lower = QString::fromStdString(name).toLower();
    if (entry.is_regular_file(ec) && lower.size() > 4 && lower.endsWith(".avi")) names.insert(name);
  }
  return names.empty() ? std::string() : *names.begin();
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
  void Disconnect() override { w->verb_.StopIndex(index); }
};

MainWindow::MainWindow(ControlFactory factory, UserDialogs& dialogs)
    : factory_(std::move(factory)), dialogs_(dialogs) {
  setObjectName("Main");
  setWindowTitle(QStringLiteral("Video-Sender"));

  form_ = new QWidget(this);
  form_->setObjectName("Main_form");
  setCentralWidget(form_);
  form_->installEventFilter(this);

  capture_ = factory_(video::kProgIdVideoCapture).As<video::_DVideoCapture>();
  encoder_ = factory_(video::kProgIdCodec).As<video::_DCodec>();
  decoder_ = factory_(video::kProgIdCodec).As<video::_DCodec>();
  frame_control_ = factory_(video::kProgIdFrameControl).As<video::_DFrameControl>();
  command_ = factory_(video::kProgIdCommand).As<video::_DCommand>();
  if (!capture_ || !encoder_ || !decoder_ || !frame_control_ || !command_)
    throw host::HostError("A control lacks its interface");
  rates_[0] = MakeRate(0);

  capture_site_ = new host::ControlSite(capture_, form_);
  capture_site_->setObjectName("VideoCapture1");
  capture_site_->setGeometry(0, 0, kCaptureWidth, kCaptureHeight);

  status1_ = new QLabel(QStringLiteral("fps "), form_);
  status1_->setObjectName("StatusZeile1");
  status1_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status1_->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
  status2_ = new QLabel(form_);
  status2_->setObjectName("StatusZeile2");
  status2_->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  status2_->installEventFilter(this);
  status1_->setGeometry(kStatus1X, 208, kStatus1Width, kStatusHeight);
  status2_->setGeometry(kStatus2X, 208, kStatus2Width, kStatusHeight);

  BuildMenus();
  resize(kInnerWidth, kInnerHeight + menuBar()->sizeHint().height());

  auto* esc = new QShortcut(QKeySequence(Qt::Key_Escape), this);
  esc->setContext(Qt::WindowShortcut);
  connect(esc, &QShortcut::activated, this, [this] {
    try {
      capture_->StopAvi();
    } catch (const std::exception& e) {
      ShowError(e);
    }
  });
}

MainWindow::~MainWindow() {
  capture_ended_conn_.Disconnect();
  command_conn_.Disconnect();
  pipeline_.reset();
}

std::unique_ptr<MainWindow::RateElement> MainWindow::MakeRate(int16_t index) {
  auto element = std::make_unique<RateElement>();
  element->w = this;
  element->index = index;
  element->control = factory_(video::kProgIdConstantRate).As<video::_DConstantRate>();
  if (!element->control) throw host::HostError("ConstantRate lacks its interface");
  element->connection = host::Connect(element->control, element.get());
  return element;
}

bool MainWindow::Load(int16_t listen_port, std::string* error) {
  try {
    if (capture_->PreviewRate() > 0) menu_preview_->setChecked(true);
  } catch (const std::exception&) {
  }
  verb_.SetForm(this);
  commands_ = std::make_unique<SenderCommands>(verb_, encoder_);
  pipeline_ = std::make_unique<SenderPipeline>(
      SenderPipeline::Controls{capture_, encoder_, decoder_, frame_control_}, verb_, *this,
      &SecondsSinceMidnight);
  pipeline_->SetAfterFrame([this] { EmitStats(); });
  FillDevices();
  capture_ended_sink_.w = this;
  capture_ended_conn_ = host::Connect(capture_, &capture_ended_sink_);
  command_sink_.w = this;
  command_conn_ = host::Connect(command_, &command_sink_);
  try {
    command_->SetListenPort(listen_port);
  } catch (const std::exception& e) {
    if (error)
      *error = "Der Befehlsport " + std::to_string(listen_port) +
               " kann nicht geöffnet werden: " + e.what();
    return false;
  }
  return true;
}

void MainWindow::CommandSink::OnCommand(const std::string& peer_name, const std::string& txt) {
  try {
    w->command_->SetAnswer(w->commands_->Handle(peer_name, txt));
  } catch (const std::exception& e) {
    w->command_->SetAnswer(e.what());
  }
}

QAction* MainWindow::AddAction(QMenu* menu, const char* name, const QString& caption) {
  QAction* a = menu->addAction(caption);
  a->setObjectName(name);
  return a;
}

void MainWindow::BuildMenus() {
  QMenuBar* bar = menuBar();
  auto add_menu = [&](QMenu* parent, const char* name, const char* caption) {
    QMenu* m = parent ? parent->addMenu(QString::fromUtf8(caption))
                      : bar->addMenu(QString::fromUtf8(caption));
    m->setObjectName(name);
    m->menuAction()->setObjectName(name);
    return m;
  };
  auto separator = [&](QMenu* menu, const char* name) {
    QAction* s = menu->addSeparator();
    s->setObjectName(name);
    s->setText("-");
    return s;
  };
  auto guarded = [this](std::function<void()> fn) {
    return [this, fn] {
      try {
        fn();
      } catch (const std::exception& e) {
        ShowError(e);
      }
    };
  };

  menu_datei_ = add_menu(nullptr, "menu_datei", "&Datei");
  menu_saveasavi_ = add_menu(menu_datei_, "menu_saveasavi", "&Speichern als AVI");
  menu_saveasavi1_ = AddAction(menu_saveasavi_, "menu_saveasavi1", "Sequenz");
  menu_saveasavi1_->setCheckable(true);
  connect(menu_saveasavi1_, &QAction::triggered, this, guarded([this] { Record(true); }));
  connect(AddAction(menu_saveasavi_, "menu_saveasavi2", QString::fromUtf8("einzelnes Bild")),
          &QAction::triggered, this, guarded([this] { Record(false); }));
  separator(menu_datei_, "menu_d1");
  connect(AddAction(menu_datei_, "menu_ende", "&Beenden"), &QAction::triggered, this,
          [this] { close(); });
  connect(menu_datei_, &QMenu::aboutToShow, this, [this] {
    bool capturing = false;
    try {
      capturing = capture_->Capture();
    } catch (const std::exception&) {
    }
    menu_saveasavi_->menuAction()->setEnabled(capturing);
  });

  menu_edit_ = add_menu(nullptr, "menu_edit", "&Bearbeiten");
  menu_copy_ = AddAction(menu_edit_, "menu_copy", "&Kopieren");
  menu_copy_->setShortcut(QKeySequence(Qt::CTRL | Qt::Key_Insert));
  auto capturing = [this] {
    try {
      return capture_->Capture();
    } catch (const std::exception&) {
      return false;
    }
  };
  connect(menu_copy_, &QAction::triggered, this, [this, capturing] {
    // Ctrl+Ins reaches here without the menu opening: it copies only while capturing, as the
    // entry is enabled only then.
    if (!capturing()) return;
    // The capture window's current picture to the clipboard.
    QWidget* picture =
        capture_site_->control_window() ? capture_site_->control_window() : capture_site_;
    QGuiApplication::clipboard()->setPixmap(picture->grab());
  });
  connect(menu_edit_, &QMenu::aboutToShow, this,
          [this, capturing] { menu_copy_->setEnabled(capturing()); });
  // Closed, the menu leaves its shortcut to the check above, so a capture started later can
  // be copied without opening the menu first.
  connect(menu_edit_, &QMenu::aboutToHide, this, [this] { menu_copy_->setEnabled(true); });

  menu_quelle_ = add_menu(nullptr, "menu_quelle", "&Quelle");
  QAction* device0 =
      AddAction(menu_quelle_, "menu_device(0)", QString::fromUtf8("(keine Kamera verfügbar)"));
  device0->setCheckable(true);
  device0->setEnabled(false);
  menu_device_[0] = device0;
  connect(device0, &QAction::triggered, this, [this, device0] {
    device0->setChecked(!device0->isChecked());  // the handler sets the check marks itself
    ChooseDevice(0);
  });
  menu_q1_ = separator(menu_quelle_, "menu_q1");
  QAction* avi = AddAction(menu_quelle_, "menu_avi", "Avi-Datei");
  avi->setShortcut(QKeySequence(Qt::Key_F6));
  connect(avi, &QAction::triggered, this, [this] { PlayAvi(false); });
  QAction* avi_loop = AddAction(menu_quelle_, "menu_avi_loop", "Avi-Datei (endlos)");
  avi_loop->setShortcut(QKeySequence(Qt::Key_F7));
  connect(avi_loop, &QAction::triggered, this, [this] { PlayAvi(true); });

  QMenu* codec = add_menu(nullptr, "menu_codec", "&Komprimierung");
  QAction* select = AddAction(codec, "menu_selectcodec", "&Auswahl...");
  select->setShortcut(QKeySequence(Qt::Key_F2));
  connect(select, &QAction::triggered, this, guarded([this] { encoder_->SelectCodec(); }));
  QAction* indeo = AddAction(codec, "menu_codec_indeo", "\"Intel Indeo 3.2\"-Codec");
  indeo->setShortcut(QKeySequence(Qt::Key_F3));
  connect(indeo, &QAction::triggered, this, [this] { SetCodecPreset("iv32", 6500, 9); });
  QAction* video1 = AddAction(codec, "menu_codec_video1", "\"Microsoft Video 1\"-Codec");
  video1->setShortcut(QKeySequence(Qt::Key_F4));
  connect(video1, &QAction::triggered, this, [this] { SetCodecPreset("msvc", 8000, 9); });
  QAction* none = AddAction(codec, "menu_nocodec", "keine Komprimierung");
  none->setShortcut(QKeySequence(Qt::Key_F5));
  connect(none, &QAction::triggered, this, guarded([this] { encoder_->NoCodec(); }));

  QMenu* ansicht = add_menu(nullptr, "menu_ansicht", "&Ansicht");
  connect(AddAction(ansicht, "menu_ansicht_kamerabild", "Kamerabild"), &QAction::triggered, this,
          guarded([this] { OpenView(SenderView::kKamerabild); }));
  connect(AddAction(ansicht, "menu_ansicht_encoderausgang", "Encoder-Ausgang"), &QAction::triggered,
          this, guarded([this] { OpenView(SenderView::kEncoder); }));
  connect(AddAction(ansicht, "menu_ansicht_decoderausgang", "Decoder-Ausgang"), &QAction::triggered,
          this, guarded([this] { OpenView(SenderView::kDecoder); }));

  menu_optionen_ = add_menu(nullptr, "menu_optionen", "&Optionen");
  menu_preview_ = AddAction(menu_optionen_, "menu_preview", "Preview");
  menu_preview_->setCheckable(true);
  connect(menu_preview_, &QAction::triggered, this,
          guarded([this] { capture_->SetPreviewRate(menu_preview_->isChecked() ? 40 : 0); }));
  separator(menu_optionen_, "menu_o1");
  menu_dlg_format_ = AddAction(menu_optionen_, "menu_dlg_format", "&Format-Dialog");
  connect(menu_dlg_format_, &QAction::triggered, this, guarded([this] { capture_->DlgFormat(); }));
  menu_dlg_source_ = AddAction(menu_optionen_, "menu_dlg_source", "&Source-Dialog");
  connect(menu_dlg_source_, &QAction::triggered, this, guarded([this] { capture_->DlgSource(); }));
  menu_dlg_display_ = AddAction(menu_optionen_, "menu_dlg_display", "&Display-Dialog");
  connect(menu_dlg_display_, &QAction::triggered, this,
          guarded([this] { capture_->DlgDisplay(); }));
  menu_dlg_compression_ = AddAction(menu_optionen_, "menu_dlg_compression", "&Compression-Dialog");
  connect(menu_dlg_compression_, &QAction::triggered, this,
          guarded([this] { capture_->DlgCompression(); }));
  separator(menu_optionen_, "menu_o2");
  menu_quittung_ = AddAction(menu_optionen_, "menu_quittung", "bei UDP Quittungen erforderlich");
  menu_quittung_->setCheckable(true);
  menu_quittung_->setChecked(true);
  connect(menu_quittung_, &QAction::toggled, this, [this](bool on) {
    if (pipeline_) pipeline_->SetQuittung(on);
  });
  menu_qualitaet_ = AddAction(menu_optionen_, "menu_qualitaet",
                              QString::fromUtf8("Qualität je nach Pufferstand setzen"));
  menu_qualitaet_->setCheckable(true);
  menu_qualitaet_->setChecked(true);
  connect(menu_qualitaet_, &QAction::toggled, this, [this](bool on) {
    if (pipeline_) pipeline_->SetQualitaet(on);
  });
  connect(menu_optionen_, &QMenu::aboutToShow, this, [this] {
    auto query = [](auto fn) {
      try {
        return fn();
      } catch (const std::exception&) {
        return false;
      }
    };
    menu_dlg_format_->setEnabled(query([this] { return capture_->DlgFormatQuery(); }));
    menu_dlg_source_->setEnabled(query([this] { return capture_->DlgSourceQuery(); }));
    menu_dlg_display_->setEnabled(query([this] { return capture_->DlgDisplayQuery(); }));
    menu_dlg_compression_->setEnabled(query([this] { return capture_->Capture(); }));
  });

  QMenu* menu_connections = add_menu(nullptr, "menu_connections", "&Verbindungen");
  menu_connections->menuAction()->setEnabled(false);
  SetUpConnectionMenu(menu_connections, [this](int16_t index) { verb_.Click(index); });
  CreateMenuConnection(0);
  SetMenuConnectionCaption(0, "VERBINDUNG");
  SetMenuConnectionVisible(0, true);
}

QAction* MainWindow::DeviceAction(int16_t index) {
  auto it = menu_device_.find(index);
  return it == menu_device_.end() ? nullptr : it->second;
}

void MainWindow::FillDevices() {
  for (int16_t i = 0; i <= 9; ++i) {
    std::string name;
    try {
      name = capture_->DeviceName(i);
    } catch (const std::exception&) {
    }
    if (name.empty()) continue;
    QAction* a = DeviceAction(i);
    if (!a) {
      a = new QAction(menu_quelle_);
      a->setObjectName(QString("menu_device(%1)").arg(i));
      a->setCheckable(true);
      menu_quelle_->insertAction(menu_q1_, a);
      menu_device_[i] = a;
      connect(a, &QAction::triggered, this, [this, a, i] {
        a->setChecked(!a->isChecked());
        ChooseDevice(i);
      });
    }
    a->setVisible(true);
    a->setEnabled(true);
    a->setText(Q(name));
    a->setChecked(false);
  }
  // Entries of devices that have gone (a camera unplugged) leave the list; the first stays
  // as the note that there is none.
  for (auto& [i, a] : menu_device_) {
    std::string name;
    try {
      name = capture_->DeviceName(i);
    } catch (const std::exception&) {
    }
    if (!name.empty()) continue;
    a->setChecked(false);
    a->setEnabled(false);
    if (i == 0) {
      a->setText(QString::fromUtf8("(keine Kamera verfügbar)"));
    } else {
      a->setVisible(false);
    }
  }
}

void MainWindow::CaptureEndedSink::CaptureEnded(const std::string& reason) {
  w->FillDevices();
  w->dialogs_.MessageBox("Die Aufnahme ist beendet: " + reason, "Video-Sender", MsgButtons::kOk,
                         MsgIcon::kExclamation, 0);
}

void MainWindow::ChooseDevice(int16_t index) {
  try {
    SelectDevice(index);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void MainWindow::SelectDevice(int16_t index) {
  QAction* a = DeviceAction(index);
  if (!a) return;
  if (a->isChecked()) {
    a->setChecked(false);
    capture_->SetCapture(false);
    return;
  }
  if (QAction* current = DeviceAction(capture_->DeviceNr())) current->setChecked(false);
  a->setChecked(true);
  capture_->SetDeviceNr(index);
  // Grow the window so the status lines keep their room under the picture, also when
  // starting failed (the control then keeps its previous size).
  auto grow = [this] {
    // Before the window first shows, its layout has not given the inner area its size yet.
    if (layout()) layout()->activate();
    const int inner = form_->height();
    const int need = capture_site_->height() + kStatusRoom;
    if (inner < need) resize(width(), height() + need - inner);
  };
  try {
    capture_->SetCapture(true);
  } catch (...) {
    grow();
    throw;
  }
  grow();
}

void MainWindow::PlayAvi(bool loop) {
  const std::string name = dialogs_.InputBox(
      "AVI-Dateiname", loop ? "AVI abspielen (endlos)" : "AVI abspielen", FirstAviFile());
  if (name.empty()) return;
  try {
    if (QAction* current = DeviceAction(capture_->DeviceNr())) current->setChecked(false);
    if (loop) {
      capture_->PlayAviLoop(name);
    } else {
      capture_->PlayAvi(name);
    }
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void MainWindow::Record(bool sequence) {
  if (!sequence) {
    const std::string name =
        dialogs_.InputBox("AVI-Dateiname", "Mitschneiden als Avi - einzelnes Bild");
    if (!name.empty()) capture_->CaptureSingleFrame(name);
    return;
  }
  // Qt has flipped the check mark already; the flip belongs after the action.
  const bool was_checked = !menu_saveasavi1_->isChecked();
  menu_saveasavi1_->setChecked(was_checked);
  if (was_checked) {
    capture_->CaptureSequenceStop();
  } else {
    const std::string name = dialogs_.InputBox("AVI-Dateiname", "Mitschneiden als Avi - Sequenz");
    if (name.empty()) return;
    capture_->CaptureSequenceStart(name);
  }
  menu_saveasavi1_->setChecked(!was_checked);
}

void MainWindow::SetCodecPreset(const char* codec, int16_t quality, int16_t key_frame) {
  try {
    encoder_->SetCodec(codec);
    encoder_->SetQuality(quality);
    encoder_->SetKeyFrame(key_frame);
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void MainWindow::ShowError(const std::exception& e) {
  dialogs_.MessageBox(e.what(), "Video-Sender", MsgButtons::kOk, MsgIcon::kCritical, 0);
}

bool MainWindow::ApplyOptions(const SenderOptions& o, std::string* error) {
  try {
    if (!o.codec.empty()) encoder_->SetCodec(o.codec);
    if (o.quality) encoder_->SetQuality(*o.quality);
    if (o.keyframe) encoder_->SetKeyFrame(*o.keyframe);
    if (o.device) {
      QAction* a = DeviceAction(static_cast<int16_t>(*o.device));
      if (!a || !a->isEnabled()) {
        if (error) *error = "Kein Aufnahmegerät " + std::to_string(*o.device) + " vorhanden";
        return false;
      }
      if (!a->isChecked()) SelectDevice(static_cast<int16_t>(*o.device));
    }
    if (!o.avi.empty()) capture_->PlayAvi(o.avi);
    if (!o.avi_loop.empty()) capture_->PlayAviLoop(o.avi_loop);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
  return true;
}

void MainWindow::OpenView(SenderView view) {
  QPointer<Anzeige>& ref = view == SenderView::kKamerabild ? kamerabild_
                           : view == SenderView::kEncoder  ? ansicht_encoder_
                                                           : ansicht_decoder_;
  if (!ref) {
    ref = new Anzeige(
        factory_,
        [this](const std::string& name) {
          if (name == ViewName(SenderView::kKamerabild)) kamerabild_ = nullptr;
          if (name == ViewName(SenderView::kEncoder)) ansicht_encoder_ = nullptr;
          if (name == ViewName(SenderView::kDecoder)) ansicht_decoder_ = nullptr;
        },
        this);
    ref->SetCaption(ViewName(view));
  }
  ref->show();
}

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

void MainWindow::SetViewCaption(SenderView view, const std::string& caption) {
  if (Anzeige* w = View(view)) w->SetCaption(caption);
}

void MainWindow::SetStatusZeile1(const std::string& text) {
  status1_->setText(Q(text));
}
void MainWindow::SetStatusZeile2(const std::string& text) {
  status2_->setText(Q(text));
}
std::string MainWindow::StatusZeile2() {
  return status2_->text().toStdString();
}

void MainWindow::EmitStats() {
  if (!stats_) return;
  const std::string s1 = status1_->text().toStdString();
  const std::string s2 = status2_->text().toStdString();
  if (s1 != printed1_) std::printf("StatusZeile1: %s\n", s1.c_str());
  if (s2 != printed2_) std::printf("StatusZeile2: %s\n", s2.c_str());
  if (s1 != printed1_ || s2 != printed2_) std::fflush(stdout);
  printed1_ = s1;
  printed2_ = s2;
}

com::Ptr<video::_DConstantRate> MainWindow::ConstantRate1(int16_t index) {
  auto it = rates_.find(index);
  return it == rates_.end() ? nullptr : it->second->control;
}

void MainWindow::CreateConstantRate1(int16_t index) {
  rates_[index] = MakeRate(index);
}

void MainWindow::DestroyConstantRate1(int16_t index) {
  auto it = rates_.find(index);
  if (index == 0 || it == rates_.end()) return;
  std::shared_ptr<RateElement> element(std::move(it->second));
  rates_.erase(it);
  element->connection.Disconnect();
  // The control may be raising Disconnect right now: let it go after that event returns.
  QTimer::singleShot(0, qApp, [element] {});
}

void MainWindow::FlipConnectionZero() {
  try {
    auto rate = ConstantRate1(0);
    rate->SetSending(!rate->Sending());
  } catch (const std::exception& e) {
    ShowError(e);
  }
}

void MainWindow::LayoutStatusLines() {
  const int y = form_->height() - kStatusFromBottom;
  status1_->move(status1_->x(), y);
  status2_->move(status2_->x(), y);
  if (form_->width() > 60) status2_->resize(form_->width() - status2_->x(), status2_->height());
}

bool MainWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == form_ && event->type() == QEvent::Resize) LayoutStatusLines();
  if (watched == status2_ && event->type() == QEvent::MouseButtonDblClick) {
    FlipConnectionZero();
    return true;
  }
  return QMainWindow::eventFilter(watched, event);
}

void MainWindow::closeEvent(QCloseEvent* event) {
  try {
    capture_->SetCapture(false);
  } catch (const std::exception&) {
  }
  try {
    command_->SetListenPort(0);  // no more commands
  } catch (const std::exception&) {
  }
  for (Anzeige* view : {kamerabild_.data(), ansicht_encoder_.data(), ansicht_decoder_.data()})
    if (view) view->close();
  event->accept();
}
