#include "qt/select_path_dialog.h"

#include <QComboBox>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QScreen>

#include "session/form_model.h"

namespace kestrin {

namespace {

int Px(int twips) {
  return twips / kTwipsPerPixel;
}

std::string Parent(const std::string& dir) {
  if (dir == "/") return dir;
  const size_t slash = dir.find_last_of('/');
  return slash == 0 || slash == std::string::npos ? "/" : dir.substr(0, slash);
}

}  // namespace

SelectPathDialog::SelectPathDialog(const std::string& handed, QWidget* parent)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint), logic_(handed) {
  setObjectName("SelectPath");
  setWindowTitle(QString::fromUtf8("Verzeichnis wählen"));
  setFixedSize(Px(3585), Px(3600));
  auto* label = new QLabel(QString::fromUtf8("Bitte wählen Sie ein Verzeichnis:"), this);
  label->setGeometry(Px(120), Px(120), Px(3300), Px(255));
  text1_ = new QLineEdit(this);
  text1_->setObjectName("Text1");
  text1_->setGeometry(Px(120), Px(420), Px(3300), Px(315));
  verzeichnis1_ = new QListWidget(this);
  verzeichnis1_->setObjectName("Verzeichnis1");
  verzeichnis1_->setGeometry(Px(120), Px(840), Px(3300), Px(1800));
  laufwerk1_ = new QComboBox(this);
  laufwerk1_->setObjectName("Laufwerk1");
  laufwerk1_->setGeometry(Px(120), Px(2700), Px(3300), Px(315));
  for (const std::string& drive : SelectPath::Drives())
    laufwerk1_->addItem(QString::fromStdString(drive));
  auto* take = new QPushButton(QString::fromUtf8("Übernehmen"), this);
  take->setObjectName("Befehl2");
  take->setGeometry(Px(120), Px(3120), Px(1575), Px(375));
  take->setDefault(true);
  auto* drop = new QPushButton("Abbrechen", this);
  drop->setObjectName("Befehl1");
  drop->setGeometry(Px(1845), Px(3120), Px(1575), Px(375));

  connect(take, &QPushButton::clicked, this, [this] {
    logic_.SetText(text1_->text().toStdString());
    result_ = logic_.Accept();
    accept();
  });
  connect(drop, &QPushButton::clicked, this, [this] {
    result_ = SelectPath::Cancel();
    reject();
  });
  connect(verzeichnis1_, &QListWidget::itemActivated, this,
          [this](QListWidgetItem* item) { OnDirectoryActivated(verzeichnis1_->row(item)); });
  connect(laufwerk1_, &QComboBox::activated, this, [this](int i) { OnDriveChanged(i); });
  Refresh();
}

void SelectPathDialog::Refresh() {
  text1_->setText(QString::fromStdString(logic_.text()));
  verzeichnis1_->clear();
  verzeichnis1_->addItem(QString::fromStdString(logic_.directory()));
  if (logic_.directory() != "/") verzeichnis1_->addItem("..");
  for (const std::string& name : logic_.Subdirectories())
    verzeichnis1_->addItem(QString::fromStdString(name));
  const int drive = laufwerk1_->findText(QString::fromStdString(logic_.drive()));
  if (drive >= 0) laufwerk1_->setCurrentIndex(drive);
}

void SelectPathDialog::OnDirectoryActivated(int row) {
  if (row <= 0) return;
  const std::string entry = verzeichnis1_->item(row)->text().toStdString();
  const std::string dir = logic_.directory();
  if (entry == "..")
    logic_.ChangeDirectory(Parent(dir));
  else
    logic_.ChangeDirectory(dir == "/" ? "/" + entry : dir + "/" + entry);
  Refresh();
}

void SelectPathDialog::OnDriveChanged(int index) {
  logic_.ChangeDrive(laufwerk1_->itemText(index).toStdString());
  Refresh();
}

std::string SelectPathDialog::Choose(const std::string& handed, QWidget* parent) {
  SelectPathDialog dialog(handed, parent);
  if (auto* screen = dialog.screen())
    dialog.move(screen->geometry().center() - dialog.rect().center());
  dialog.exec();
  return dialog.result();
}

}  // namespace kestrin
