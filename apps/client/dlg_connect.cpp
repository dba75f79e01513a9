#include "client/dlg_connect.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>

namespace client {

namespace {

// A fixed, modal dialog without minimise, maximise or system menu.
constexpr Qt::WindowFlags kDialogFlags =
    Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::MSWindowsFixedSizeDialogHint;

}  // namespace

void CentreOn(QWidget* dialog, const QWidget* owner) {
  if (!owner) return;
  // A dialog that has not been shown may not have its final size yet, so it is settled before
  // width and height are used. With an owner at left 100 and 600 wide, a dialog 200 wide goes to
  // 100 + 300 - 100 = 300.
  dialog->adjustSize();
  const QRect frame = owner->frameGeometry();
  dialog->move(frame.left() + frame.width() / 2 - dialog->width() / 2,
               frame.top() + frame.height() / 2 - dialog->height() / 2);
}

DlgConnect::DlgConnect(QWidget* parent, std::function<bool(const ConnectFields&)> on_ok)
    : QDialog(parent, kDialogFlags), on_ok_(std::move(on_ok)) {
  setObjectName("DlgConnect");
  setWindowTitle(QStringLiteral("Verbinden"));
  setModal(true);

  auto* label1 = new QLabel(QStringLiteral("&Rechner:"), this);
  label1->setObjectName("Label1");
  t_rechner_ = new QLineEdit(this);
  t_rechner_->setObjectName("T_Rechner");
  auto* label3 = new QLabel(QStringLiteral("&Datenrate:"), this);
  label3->setObjectName("Label3");
  t_datenrate_ = new QLineEdit(this);
  t_datenrate_->setObjectName("T_Datenrate");
  option_udp_ = new QRadioButton(QStringLiteral("&UDP / IP"), this);
  option_udp_->setObjectName("OptionUDP");
  option_udp_->setChecked(true);
  option_tcp_ = new QRadioButton(QStringLiteral("&TCP / IP"), this);
  option_tcp_->setObjectName("OptionTCP");
  // Alt+R, Alt+D, Alt+U and Alt+T reach the fields.
  label1->setBuddy(t_rechner_);
  label3->setBuddy(t_datenrate_);
  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("Command1");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancel->setObjectName("Command2");

  auto* grid = new QGridLayout(this);
  grid->addWidget(label1, 0, 0, 1, 2);
  grid->addWidget(t_rechner_, 1, 0, 1, 2);
  grid->addWidget(label3, 2, 0);
  grid->addWidget(option_udp_, 2, 1);
  grid->addWidget(t_datenrate_, 3, 0);
  grid->addWidget(option_tcp_, 3, 1);
  grid->addWidget(ok, 4, 0);
  grid->addWidget(cancel, 4, 1);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(ok, &QPushButton::clicked, this, [this] { ClickOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DlgConnect::SetFields(const ConnectFields& fields) {
  t_rechner_->setText(QString::fromStdString(fields.rechner));
  t_datenrate_->setText(QString::fromStdString(fields.datenrate));
  // UDP needs no branch in a newly built dialog, because the constructor has checked it; checking
  // TCP clears it.
  if (fields.tcp) option_tcp_->setChecked(true);
}

ConnectFields DlgConnect::Fields() const {
  return {t_rechner_->text().toStdString(), t_datenrate_->text().toStdString(),
          option_tcp_->isChecked()};
}

void DlgConnect::ClickOk() {
  // The dialog stays open when the callback returns false, and each further press of OK sends the
  // fields as they then stand.
  if (on_ok_ && on_ok_(Fields())) accept();
}

}  // namespace client
