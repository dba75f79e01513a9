#include "client/dlg_codec.h"

#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

namespace client {

DlgCodec::DlgCodec(QWidget* parent, std::function<bool(const CodecFields&)> on_ok)
    : QDialog(parent, Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint |
                          Qt::MSWindowsFixedSizeDialogHint),
      on_ok_(std::move(on_ok)) {
  setObjectName("DlgCodec");
  setWindowTitle(QStringLiteral("Codec"));
  setModal(true);

  auto* grid = new QGridLayout(this);
  auto add_field = [&](int row, const char* label_name, const QString& caption,
                       const char* field_name) {
    auto* label = new QLabel(caption, this);
    label->setObjectName(label_name);
    auto* field = new QLineEdit(this);
    field->setObjectName(field_name);
    label->setBuddy(field);  // Alt and the underlined letter reach the field
    grid->addWidget(label, row, 0);
    grid->addWidget(field, row, 1);
    return field;
  };
  t_codec_ = add_field(0, "Label1", QStringLiteral("&Codec:"), "T_Codec");
  t_qualitaet_ = add_field(1, "Label2", QStringLiteral("&Qualität:"), "T_Qualitaet");
  t_keyframes_ = add_field(2, "Label3", QStringLiteral("&KeyFrames:"), "T_KeyFrames");

  auto* ok = new QPushButton(QStringLiteral("OK"), this);
  ok->setObjectName("C_OK");
  ok->setDefault(true);
  auto* cancel = new QPushButton(QStringLiteral("Abbrechen"), this);
  cancel->setObjectName("C_Abbrechen");
  grid->addWidget(ok, 3, 0);
  grid->addWidget(cancel, 3, 1);
  grid->setSizeConstraint(QLayout::SetFixedSize);

  connect(ok, &QPushButton::clicked, this, [this] { ClickOk(); });
  connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
}

void DlgCodec::SetFields(const CodecFields& fields) {
  t_codec_->setText(QString::fromStdString(fields.codec));
  t_qualitaet_->setText(QString::fromStdString(fields.qualitaet));
  t_keyframes_->setText(QString::fromStdString(fields.keyframes));
}

CodecFields DlgCodec::Fields() const {
  return {t_codec_->text().toStdString(), t_qualitaet_->text().toStdString(),
          t_keyframes_->text().toStdString()};
}

void DlgCodec::ClickOk() {
  // A refusal leaves the dialog open with the typed texts, so the user can correct them and press
  // OK again.
  if (on_ok_ && on_ok_(Fields())) accept();
}

}  // namespace client
