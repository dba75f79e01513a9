#include "qt/setup_window.h"

#include <QApplication>
#include <QCheckBox>
#include <QEvent>
#include <QFontDatabase>
#include <QGroupBox>
#include <QLabel>
#include <QLinearGradient>
#include <QListWidget>
#include <QPainter>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QTimer>

#include "qt/select_path_dialog.h"
#include "wizard/setup_wizard.h"

namespace kestrin {

namespace {

int Px(int twips) {
  return twips / kTwipsPerPixel;
}
QRect Twips(int left, int top, int width, int height) {
  return QRect(Px(left), Px(top), Px(width), Px(height));
}
QString Q(const std::string& text) {
  return QString::fromStdString(text);
}

QFont HeadingFont() {
  QFont font = QFontDatabase::systemFont(QFontDatabase::GeneralFont);
  font.setStyleHint(QFont::SansSerif);
  font.setPointSize(12);
  font.setBold(true);
  return font;
}

void SetBold(QWidget* widget, bool bold) {
  QFont font = widget->font();
  if (font.bold() != bold) {
    font.setBold(bold);
    widget->setFont(font);
  }
}

// PictureStatus: the progress box, filled in RGB(128, 128, 255) with the percentage centred.
class ProgressBox : public QWidget {
 public:
  explicit ProgressBox(QWidget* parent) : QWidget(parent) {}
  void SetFraction(double f) {
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    if (f != fraction_) {
      fraction_ = f;
      update();
    }
  }

 protected:
  void paintEvent(QPaintEvent*) override {
    QPainter p(this);
    p.fillRect(rect(), Qt::white);
    p.fillRect(QRect(0, 0, static_cast<int>(fraction_ * width()), height()), QColor(128, 128, 255));
    p.setPen(Qt::black);
    p.drawText(rect(), Qt::AlignCenter, QString::number(static_cast<int>(fraction_ * 100)) + "%");
  }

 private:
  double fraction_ = 0;
};

QPixmap LogoPixmap() {
  QPixmap pixmap(Px(1005), Px(4575));
  QPainter p(&pixmap);
  QLinearGradient gradient(0, 0, 0, pixmap.height());
  gradient.setColorAt(0, QColor(0, 0, 128));
  gradient.setColorAt(1, QColor(0, 128, 255));
  p.fillRect(pixmap.rect(), gradient);
  return pixmap;
}

}  // namespace

SetupWindow::SetupWindow(SetupWizard& wizard, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), wizard_(wizard) {
  setObjectName("Setup1");
  setFixedSize(Px(kDesignWidth), Px(kDesignHeight));
  setMouseTracking(true);
  installEventFilter(this);

  auto* logo = new QLabel(this);
  logo->setObjectName("Logo");
  layout_.Place(logo, Twips(120, 120, 1005, 4575));
  logo_ = logo;
  logo->setScaledContents(true);
  logo->setPixmap(LogoPixmap());

  MakeDrivePage();
  MakeLizenzPage();
  MakeOptionenPage();
  MakeChangedFilesPage();
  MakeCopyPage();
  MakeFertigPage();
  MakeUninstallPage();
  MakeButtons();
  ConnectClicks();

  layout_.SameSize(pages_);
  layout_.SameSize({c_update_, c_uninstall_, c_uninstall_all_});
  layout_.FollowHeight(logo_, pages_.front());
  Refresh();
  if (QScreen* screen = QApplication::primaryScreen())
    move(screen->geometry().center() - rect().center());
}

// Picture_Drive.
void SetupWindow::MakeDrivePage() {
  QWidget* drive = MakePage("Picture_Drive");
  Heading(drive, "Willkommen beim Setup von", 120);
  label_welcome_ = Heading(drive, "", 450);
  label_welcome_->setObjectName("LabelWelcome");
  Text(drive, "Setup wird das Programm in das unten vorgeschlagene Verzeichnis installieren.", 120,
       900, 4455, 420);
  Text(drive, "Um dieses Verzeichnis zu verwenden, klicken Sie auf Weiter.", 120, 1380, 4455, 420);
  Text(drive,
       "Wenn Sie das Programm in ein anderes Verzeichnis installieren möchten, müssen Sie den "
       "Vorschlag ändern.",
       120, 1800, 4455, 660);
  rahmen1_ = new QGroupBox(QString::fromUtf8("Ziel-Verzeichnis"), drive);
  rahmen1_->setObjectName("Rahmen1");
  text_lw_ = new QLabel(rahmen1_);
  text_lw_->setObjectName("TextLw");
  layout_.Place(text_lw_, Twips(120, 270, 4215, 285));
  SetBold(text_lw_, true);
  befehl1_ = new QPushButton(QString::fromUtf8("Verzeichnis ändern..."), drive);
  befehl1_->setObjectName("Befehl1");
  disk_[0] = MakeDiskBlock(drive, 0);
}

// Picture_Lizenz.
void SetupWindow::MakeLizenzPage() {
  QWidget* lizenz = MakePage("Picture_Lizenz");
  Heading(lizenz, "Lizenzbestimmungen", 120);
  text_lizenz_ = new QPlainTextEdit(lizenz);
  text_lizenz_->setObjectName("TextLizenz");
  layout_.Place(text_lizenz_, Twips(120, 540, 4455, 3300));
  text_lizenz_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  Text(lizenz, "Stimmen Sie diesen Lizenzbedingungen zu?", 120, 3960, 4455, 420);
}

// Picture_Optionen.
void SetupWindow::MakeOptionenPage() {
  QWidget* optionen = MakePage("Picture_Optionen");
  optionen->setMouseTracking(true);
  optionen->installEventFilter(this);
  Heading(optionen, "Optionen", 120);
  bezeichnung11_ = Text(optionen, "", 120, 480, 4455, 780);
  bezeichnung11_->setObjectName("Bezeichnung11");
  // The boxes stand 360 twips apart; more than fit above the medium box scroll.
  komponente_area_ = new QScrollArea(optionen);
  layout_.Place(komponente_area_, Twips(120, kFirstCheckBoxTop, 4455, 1860));
  komponente_area_->setFrameShape(QFrame::NoFrame);
  komponente_host_ = new QWidget;
  komponente_area_->setWidget(komponente_host_);
  layout_.ScrollHost(komponente_area_, komponente_host_);
  cd_setup_ = new QCheckBox(optionen);
  cd_setup_->setObjectName("CDSetup");
  layout_.Place(cd_setup_, Twips(120, 3240, 4455, 315));
  cd_setup_->setMouseTracking(true);
  cd_setup_->installEventFilter(this);
  cd_tooltip_ = Text(optionen,
                     "Ermöglicht Ihnen, einige Dateien auf dem Installations- medium (CD-ROM, "
                     "Netzwerk, ...) zu lassen. Sie sparen Platz auf der Festplatte, müssen "
                     "jedoch bei der Programm- Ausführung auf das Installationsmedium zugreifen "
                     "können.",
                     240, 2040, 4215, 1140);
  cd_tooltip_->setObjectName("CDTooltip");
  cd_tooltip_->setAutoFillBackground(true);
  cd_tooltip_->setStyleSheet("background-color: #FFFFE0; border: 1px solid black;");
  cd_tooltip_->hide();
  timer1_ = new QTimer(this);
  timer1_->setObjectName("Timer1");
  timer1_->setInterval(1000);
  disk_[1] = MakeDiskBlock(optionen, 1);
}

// Picture_ChangedFiles.
void SetupWindow::MakeChangedFilesPage() {
  QWidget* changed = MakePage("Picture_ChangedFiles");
  Heading(changed, "Veränderte Dateien", 120);
  Text(changed,
       "Folgende Dateien wurden seit deren Installation verändert. Markieren Sie alle Dateien, "
       "welche erhalten bleiben sollen.",
       120, 480, 4455, 900);
  changed_files_ = new QListWidget(changed);
  changed_files_->setObjectName("ChangedFiles");
  layout_.Place(changed_files_, Twips(120, 1440, 4455, 2400));
  changed_files_->setSelectionMode(QAbstractItemView::MultiSelection);
  auto* keine = new QPushButton("keine", changed);
  keine->setObjectName("ChangedFiles_Keine");
  layout_.Place(keine, Twips(120, 3960, 1335, 375));
  auto* alle = new QPushButton("alle", changed);
  alle->setObjectName("ChangedFiles_Alle");
  layout_.Place(alle, Twips(1575, 3960, 1335, 375));
  connect(alle, &QPushButton::clicked, this,
          [this] { Change([this] { wizard_.OnChangedFilesAll(); }); });
  connect(keine, &QPushButton::clicked, this,
          [this] { Change([this] { wizard_.OnChangedFilesNone(); }); });
}

// Picture_Copy.
void SetupWindow::MakeCopyPage() {
  QWidget* copy = MakePage("Picture_Copy");
  label_copy_ = Heading(copy, "", 120);
  label_copy_->setObjectName("LabelCopy");
  for (int i = 0; i < 3; ++i) {
    const std::string n = std::to_string(i + 1);
    run_a_[i] = Text(copy, "", 240, 840 + 360 * i, 360, 285);
    run_a_[i]->setObjectName(Q("LabelRun" + n + "a"));
    run_b_[i] = Text(copy, "", 600, 840 + 360 * i, 3975, 285);
    run_b_[i]->setObjectName(Q("LabelRun" + n + "b"));
  }
  label_status1_ = Text(copy, "", 120, 2280, 4455, 480);
  label_status1_->setObjectName("LabelStatus1");
  label_status2_ = Text(copy, "", 120, 2820, 4455, 480);
  label_status2_->setObjectName("LabelStatus2");
  picture_status_ = new ProgressBox(copy);
  picture_status_->setObjectName("PictureStatus");
  layout_.Place(picture_status_, Twips(300, 3480, 4095, 255));
}

// Picture_Fertig.
void SetupWindow::MakeFertigPage() {
  QWidget* fertig = MakePage("Picture_Fertig");
  Heading(fertig, "Fertig", 120);
  Text(fertig, "Die Installation wurde erfolgreich abgeschlossen.", 120, 600, 4455, 660);
  check_readme_ = new QCheckBox(fertig);
  check_readme_->setObjectName("CheckReadme");
  layout_.Place(check_readme_, Twips(120, 1560, 4455, 315));
}

// Picture_UnInstall.
void SetupWindow::MakeUninstallPage() {
  QWidget* uninstall = MakePage("Picture_UnInstall");
  Heading(uninstall, "Willkommen beim Setup von", 120);
  label11_ = Heading(uninstall, "", 450);
  label11_->setObjectName("Label11");
  Text(uninstall,
       "Mit diesem Programm können Sie Änderungen an der aktuellen Installation vornehmen. "
       "Wählen Sie dazu einen der folgenden Befehle:",
       120, 900, 4455, 900);
  auto make_command = [&](const char* name, const char* image, QStyle::StandardPixmap icon,
                          QLabel*& image_label) {
    auto* button = new QPushButton(uninstall);
    button->setObjectName(name);
    image_label = new QLabel(uninstall);
    image_label->setObjectName(image);
    image_label->setPixmap(style()->standardIcon(icon).pixmap(Px(495), Px(495)));
    return button;
  };
  c_update_ = make_command("C_Update", "Img_Update", QStyle::SP_BrowserReload, img_update_);
  c_uninstall_ = make_command("C_Uninstall", "Img_Uninstall", QStyle::SP_FileDialogDetailedView,
                              img_uninstall_);
  c_uninstall_all_ =
      make_command("C_UninstallAll", "Img_UninstallAll", QStyle::SP_TrashIcon, img_uninstall_all_);
}

// The three buttons below the pages.
void SetupWindow::MakeButtons() {
  c_cancel_ = new QPushButton(this);
  c_cancel_->setObjectName("C_Cancel");
  layout_.Place(c_cancel_, Twips(1320, 4800, 1335, 375));
  c_back_ = new QPushButton(this);
  c_back_->setObjectName("C_Back");
  layout_.Place(c_back_, Twips(3240, 4800, 1335, 375));
  c_next_ = new QPushButton(this);
  c_next_->setObjectName("C_Next");
  layout_.Place(c_next_, Twips(4680, 4800, 1335, 375));
  c_next_->setDefault(true);
}

// Every click goes to the wizard.
void SetupWindow::ConnectClicks() {
  const std::pair<QPushButton*, std::function<RunEnd()>> presses[] = {
      {c_next_, [this] { return wizard_.OnNext(); }},
      {c_back_, [this] { return wizard_.OnBack(); }},
      {c_cancel_, [this] { return wizard_.OnCancel(); }},
      {c_update_, [this] { return wizard_.OnUpdate(); }},
      {c_uninstall_, [this] { return wizard_.OnUninstall(); }},
      {c_uninstall_all_, [this] { return wizard_.OnUninstallAll(); }},
  };
  for (const auto& [button, press] : presses)
    connect(button, &QPushButton::clicked, this, [this, press = press] { Run(press); });
  connect(befehl1_, &QPushButton::clicked, this, [this] {
    Run([this] {
      return wizard_.OnChangeDirectory(
          [this](const std::string& shown) { return SelectPathDialog::Choose(shown, this); });
    });
  });
  connect(cd_setup_, &QCheckBox::clicked, this,
          [this](bool on) { Change([this, on] { wizard_.OnCdSetup(on); }); });
  connect(timer1_, &QTimer::timeout, this, [this] { Change([this] { wizard_.OnTimer1(); }); });
  connect(changed_files_, &QListWidget::itemSelectionChanged, this, [this] {
    if (refreshing_) return;
    Change([this] {
      for (int row = 0; row < changed_files_->count(); ++row)
        wizard_.OnChangedFileMarked(row, changed_files_->item(row)->isSelected());
    });
  });
  connect(check_readme_, &QCheckBox::clicked, this,
          [this](bool on) { Change([this, on] { wizard_.OnCheckReadme(on); }); });
}

QWidget* SetupWindow::MakePage(const char* name) {
  auto* page = new QWidget(this);
  page->setObjectName(name);
  layout_.Place(page, Twips(1320, 120, 4695, 4575));
  page->hide();
  pages_.push_back(page);
  return page;
}

QLabel* SetupWindow::Heading(QWidget* page, const QString& text, int top) {
  auto* label = new QLabel(text, page);
  layout_.Place(label, Twips(120, top, 4455, 330));
  label->setFont(HeadingFont());
  label->setIndent(0);
  return label;
}

QLabel* SetupWindow::Text(QWidget* page, const QString& text, int left, int top, int width,
                          int height) {
  auto* label = new QLabel(text, page);
  layout_.Place(label, Twips(left, top, width, height));
  label->setWordWrap(true);
  label->setIndent(0);
  label->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  return label;
}

SetupWindow::DiskWidgets SetupWindow::MakeDiskBlock(QWidget* page, int index) {
  DiskWidgets d;
  d.block = new QWidget(page);
  layout_.Place(d.block, Twips(0, kDiskHeadTop, 4695, 4575 - kDiskHeadTop));
  const std::string n = "(" + std::to_string(index) + ")";
  auto at = [&](int top) { return top - kDiskHeadTop; };
  auto make = [&](const QString& text, int left, int top, int width, bool right) {
    auto* label = new QLabel(text, d.block);
    layout_.Place(label, Twips(left, at(top), width, 240));
    if (right) label->setAlignment(Qt::AlignRight | Qt::AlignVCenter);
    return label;
  };
  QFont underlined = font();
  underlined.setUnderline(true);
  QLabel* needed = make(QString::fromUtf8("benötigt"), 2280, kDiskHeadTop, 1080, true);
  needed->setFont(underlined);
  QLabel* available = make(QString::fromUtf8("verfügbar"), 3480, kDiskHeadTop, 1080, true);
  available->setFont(underlined);
  make("Programm-Verzeichnis:", 120, kDiskRow1Top, 2160, false);
  make("Windows-Verzeichnis:", 120, kDiskRow2Top, 2160, false);
  d.pgm_soll = make("", 2280, kDiskRow1Top, 1080, true);
  d.pgm_soll->setObjectName(Q("PgmSoll" + n));
  d.win_soll = make("", 2280, kDiskRow2Top, 1080, true);
  d.win_soll->setObjectName(Q("WinSoll" + n));
  d.pgm_free = make("", 3480, kDiskRow1Top, 1080, true);
  d.pgm_free->setObjectName(Q("PgmFree" + n));
  d.win_free = make("", 3480, kDiskRow2Top, 1080, true);
  d.win_free->setObjectName(Q("WinFree" + n));
  // A column grows as one, so its figures stay right-aligned under the heading.
  layout_.SameSize({needed, d.pgm_soll, d.win_soll});
  layout_.SameSize({available, d.pgm_free, d.win_free});
  return d;
}

void SetupWindow::Run(const std::function<RunEnd()>& action) {
  if (ended_) return;
  if (RunEnd end = action()) return EndWith(end.exit_code());
  Refresh();
}

void SetupWindow::Change(const std::function<void()>& action) {
  Run([&] {
    action();
    return RunEnd();
  });
}

void SetupWindow::EndWith(int exit_code) {
  ended_ = true;
  exit_code_ = exit_code;
  timer1_->stop();
  hide();
  QCoreApplication::exit(exit_code);
}

void SetupWindow::reject() {
  // Escape presses "Abbruch" only while that button shows and is enabled: on the finish page
  // it would otherwise offer to undo the finished installation.
  const ButtonState& cancel = wizard_.form().c_cancel;
  if (!cancel.visible || !cancel.enabled) return;
  Run([this] { return wizard_.OnCancel(); });
}

bool SetupWindow::eventFilter(QObject* watched, QEvent* event) {
  const bool move = event->type() == QEvent::MouseMove || event->type() == QEvent::Enter;
  if (move && !ended_) {
    if (watched == cd_setup_)
      Change([this] { wizard_.OnCdSetupMouseMove(); });
    else if (watched == this || watched->objectName() == "Picture_Optionen")
      Change([this] { wizard_.OnFormMouseMove(); });
  }
  return QDialog::eventFilter(watched, event);
}

void SetupWindow::SyncCheckBoxes() {
  const auto& boxes = wizard_.form().komponente;
  while (komponente_.size() > boxes.size()) {
    layout_.Forget(komponente_.back());
    delete komponente_.back();
    komponente_.pop_back();
  }
  while (komponente_.size() < boxes.size()) {
    const int k = static_cast<int>(komponente_.size());
    auto* box = new QCheckBox(komponente_host_);
    box->setObjectName(Q("Komponente(" + std::to_string(k) + ")"));
    connect(box, &QCheckBox::clicked, this,
            [this, k](bool on) { Change([this, k, on] { wizard_.OnKomponente(k, on); }); });
    komponente_.push_back(box);
  }
  for (size_t k = 0; k < boxes.size(); ++k) {
    const CheckBoxState& s = boxes[k];
    QCheckBox* box = komponente_[k];
    box->setText(Q(s.caption));
    box->setChecked(s.checked);
    box->setEnabled(s.enabled);
    box->setVisible(s.visible);
    box->setToolTip(Q(s.tooltip));
    box->setProperty("tag", Q(s.tag));
    layout_.Place(box, Twips(0, s.top - kFirstCheckBoxTop, 4200, 315));
  }
}

void SetupWindow::SyncChangedFiles() {
  const auto& entries = wizard_.form().changed_files;
  bool same = changed_files_->count() == static_cast<int>(entries.size());
  for (int row = 0; same && row < changed_files_->count(); ++row)
    same = changed_files_->item(row)->text() == Q(entries[row].path);
  if (!same) {
    changed_files_->clear();
    for (const auto& entry : entries) changed_files_->addItem(Q(entry.path));
  }
  for (int row = 0; row < changed_files_->count(); ++row)
    changed_files_->item(row)->setSelected(entries[row].marked);
}

void SetupWindow::Refresh() {
  refreshing_ = true;
  const FormModel& f = wizard_.form();
  setWindowTitle(Q(f.caption));
  if (f.hourglass)
    setCursor(Qt::WaitCursor);
  else
    unsetCursor();
  for (QWidget* page : pages_) page->setVisible(page->objectName() == Q(f.page));

  auto button = [](QPushButton* b, const ButtonState& s) {
    b->setText(Q(s.caption));
    b->setEnabled(s.enabled);
    b->setVisible(s.visible);
  };
  button(c_cancel_, f.c_cancel);
  button(c_back_, f.c_back);
  button(c_next_, f.c_next);

  RefreshDrivePage(f);
  RefreshOptionenPage(f);
  RefreshCopyPage(f);
  RefreshFertigPage(f);
  RefreshUninstallPage(f);

  Relayout();
  if (f.focus == "C_Next" && c_next_->isVisible()) c_next_->setFocus();
  refreshing_ = false;
}

// The first page: the target directory and its disk figures.
void SetupWindow::RefreshDrivePage(const FormModel& f) {
  label_welcome_->setText(Q(f.label_welcome));
  text_lw_->setText(Q(f.text_lw));
  layout_.Place(rahmen1_, Twips(120, f.rahmen1_top, 4455, 615));
  layout_.Place(befehl1_, Twips(120, f.befehl1_top, 2400, 375));
  for (int i = 0; i < 2; ++i) {
    const DiskBlock& b = f.disk[i];
    DiskWidgets& d = disk_[i];
    d.block->setVisible(b.visible);
    d.pgm_soll->setText(Q(b.pgm_soll));
    d.win_soll->setText(Q(b.win_soll));
    auto figure = [this](QLabel* label, const FigureState& s) {
      label->setText(Q(s.text));
      label->setVisible(s.visible);
      label->setStyleSheet(s.red ? "color: rgb(255, 0, 0);" : "");
      const QRect design = layout_.Design(label);
      layout_.Place(
          label, QRect(design.left(), Px(s.top - kDiskHeadTop), design.width(), design.height()));
    };
    figure(d.pgm_free, b.pgm_free);
    figure(d.win_free, b.win_free);
  }
}

// The licence and the options pages.
void SetupWindow::RefreshOptionenPage(const FormModel& f) {
  if (text_lizenz_->toPlainText() != Q(f.text_lizenz)) text_lizenz_->setPlainText(Q(f.text_lizenz));
  text_lizenz_->setReadOnly(f.text_lizenz_read_only);
  bezeichnung11_->setText(Q(f.bezeichnung11));
  SyncCheckBoxes();
  cd_setup_->setText(Q(f.cd_setup.caption));
  cd_setup_->setChecked(f.cd_setup.checked);
  cd_setup_->setEnabled(f.cd_setup.enabled);
  cd_tooltip_->setVisible(f.cd_tooltip_visible);
  cd_tooltip_->raise();
  if (f.timer1_enabled && !timer1_->isActive()) timer1_->start();
  if (!f.timer1_enabled && timer1_->isActive()) timer1_->stop();
  SyncChangedFiles();
}

// The run page: its step lines, the status and the progress box.
void SetupWindow::RefreshCopyPage(const FormModel& f) {
  label_copy_->setText(Q(f.label_copy));
  for (int i = 0; i < 3; ++i) {
    run_a_[i]->setText(Q(f.run[i].number));
    run_b_[i]->setText(Q(f.run[i].text));
    run_a_[i]->setVisible(f.run[i].visible);
    run_b_[i]->setVisible(f.run[i].visible);
    SetBold(run_a_[i], f.run[i].bold);
    SetBold(run_b_[i], f.run[i].bold);
  }
  label_status1_->setText(Q(f.label_status1));
  label_status2_->setText(Q(f.label_status2));
  label_status1_->setVisible(f.status_visible);
  label_status2_->setVisible(f.status_visible);
  picture_status_->setVisible(f.status_visible);
  static_cast<ProgressBox*>(picture_status_)->SetFraction(f.progress);
}

// The finish page.
void SetupWindow::RefreshFertigPage(const FormModel& f) {
  check_readme_->setText(Q(f.check_readme.caption));
  check_readme_->setChecked(f.check_readme.checked);
  check_readme_->setEnabled(f.check_readme.enabled);
  check_readme_->setVisible(f.check_readme.visible);
}

// The maintenance page's commands.
void SetupWindow::RefreshUninstallPage(const FormModel& f) {
  label11_->setText(Q(f.label11));
  auto command = [this](QPushButton* b, QLabel* image, const ButtonState& s, bool image_visible,
                        int image_top) {
    b->setText(Q(s.caption));
    b->setEnabled(s.enabled);
    b->setVisible(s.visible);
    layout_.Place(b, Twips(1320, s.top, 2895, 495));
    layout_.Place(image, Twips(600, image_top, 495, 495));
    image->setVisible(image_visible);
  };
  command(c_update_, img_update_, f.c_update, f.img_update_visible, f.c_update.top);
  command(c_uninstall_, img_uninstall_, f.c_uninstall, true, f.img_uninstall_top);
  command(c_uninstall_all_, img_uninstall_all_, f.c_uninstall_all, true, f.c_uninstall_all.top);
}

void SetupWindow::Relayout() {
  const QSize size = layout_.Apply(this, QSize(Px(kDesignWidth), Px(kDesignHeight)));
  if (size != this->size()) setFixedSize(size);
}

}  // namespace kestrin
