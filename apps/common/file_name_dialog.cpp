#include "common/file_name_dialog.h"

#include <QDialogButtonBox>
#include <QFileDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace apps {

namespace {
constexpr const char* kFilmFilter =
    "Videodateien (*.avi *.AVI *.mp4 *.mkv *.mov *.webm *.mpg);;Alle Dateien (*)";
constexpr const char* kAviFilter = "AVI-Dateien (*.avi *.AVI);;Alle Dateien (*)";
}  // namespace

FileNameDialog::FileNameDialog(const QString& prompt, const QString& title,
                               const QString& default_text, bool saving, QWidget* parent)
    : QDialog(parent) {
  setObjectName("FileNameBox");
  setWindowTitle(title);
  auto* label = new QLabel(prompt, this);
  name_ = new QLineEdit(default_text, this);
  name_->setObjectName("T_Dateiname");
  name_->setMinimumWidth(name_->fontMetrics().averageCharWidth() * 40);
  label->setBuddy(name_);
  browse_ = new QPushButton(QString::fromUtf8("&Durchsuchen …"), this);
  browse_->setObjectName("C_Durchsuchen");
  browse_->setAutoDefault(false);
  auto* buttons = new QDialogButtonBox(this);
  buttons->addButton(QStringLiteral("OK"), QDialogButtonBox::AcceptRole)->setDefault(true);
  buttons->addButton(QStringLiteral("Abbrechen"), QDialogButtonBox::RejectRole);
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
  connect(browse_, &QPushButton::clicked, this, [this] { Browse(); });

  auto* grid = new QGridLayout(this);
  grid->addWidget(label, 0, 0, 1, 2);
  grid->addWidget(name_, 1, 0);
  grid->addWidget(browse_, 1, 1);
  grid->addWidget(buttons, 2, 0, 1, 2);

  const QString filter = QString::fromUtf8(saving ? kAviFilter : kFilmFilter);
  choose = [saving, filter, title](QWidget* owner, const QString& start) {
    return saving ? QFileDialog::getSaveFileName(owner, title, start, filter)
                  : QFileDialog::getOpenFileName(owner, title, start, filter);
  };
}

QString FileNameDialog::FileName() const {
  return name_->text();
}

void FileNameDialog::Browse() {
  const QString chosen = choose ? choose(this, name_->text()) : QString();
  if (!chosen.isEmpty()) name_->setText(chosen);
}

}  // namespace apps
