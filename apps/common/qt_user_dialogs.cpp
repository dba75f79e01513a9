#include "common/qt_user_dialogs.h"

#include <utility>
#include <vector>

#include <QFontMetrics>
#include <QGridLayout>
#include <QInputDialog>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>

#include "common/file_name_dialog.h"

namespace apps {

namespace {

// The role only tells Qt how to place and treat the button; the answer returned is result.
struct Button {
  const char* text;
  MsgResult result;
  QMessageBox::ButtonRole role;
};

// The order matters twice: default_button is a position in this list, and the last entry is the
// answer when the box is closed.
std::vector<Button> ButtonsOf(MsgButtons buttons) {
  const Button ok{"OK", MsgResult::kOk, QMessageBox::AcceptRole};
  const Button cancel{"Abbrechen", MsgResult::kCancel, QMessageBox::RejectRole};
  const Button yes{"Ja", MsgResult::kYes, QMessageBox::YesRole};
  const Button no{"Nein", MsgResult::kNo, QMessageBox::NoRole};
  const Button retry{"Wiederholen", MsgResult::kRetry, QMessageBox::AcceptRole};
  const Button abort{"Abbrechen", MsgResult::kAbort, QMessageBox::RejectRole};
  const Button ignore{"Ignorieren", MsgResult::kIgnore, QMessageBox::AcceptRole};
  switch (buttons) {
    case MsgButtons::kOk:
      return {ok};
    case MsgButtons::kOkCancel:
      return {ok, cancel};
    case MsgButtons::kYesNo:
      return {yes, no};
    case MsgButtons::kYesNoCancel:
      return {yes, no, cancel};
    case MsgButtons::kRetryCancel:
      return {retry, cancel};
    case MsgButtons::kAbortRetryIgnore:
      return {abort, retry, ignore};
  }
  // The list must not be empty, since MessageBox reads its last element.
  return {ok};
}

QMessageBox::Icon IconOf(MsgIcon icon) {
  switch (icon) {
    case MsgIcon::kCritical:
      return QMessageBox::Critical;
    case MsgIcon::kQuestion:
      return QMessageBox::Question;
    case MsgIcon::kExclamation:
      return QMessageBox::Warning;
    case MsgIcon::kInformation:
      return QMessageBox::Information;
    case MsgIcon::kNone:
      break;
  }
  return QMessageBox::NoIcon;
}

}  // namespace

int TitleBarWidth(const QWidget& window, const QString& title) {
  QFont bold = window.font();
  bold.setBold(true);
  const QFontMetrics fm(bold);
  return fm.horizontalAdvance(title) + 10 * fm.height();
}

MsgResult QtUserDialogs::MessageBox(const std::string& text, const std::string& title,
                                    MsgButtons buttons, MsgIcon icon, int default_button) {
  QMessageBox box(IconOf(icon), QString::fromStdString(title), QString::fromStdString(text),
                  QMessageBox::NoButton, parent_);
  const auto list = ButtonsOf(buttons);
  std::vector<std::pair<QAbstractButton*, MsgResult>> made;
  for (std::size_t i = 0; i < list.size(); ++i) {
    QPushButton* b = box.addButton(QString::fromUtf8(list[i].text), list[i].role);
    made.emplace_back(b, list[i].result);
    if (static_cast<int>(i) == default_button) box.setDefaultButton(b);
  }
  // A message box sizes itself to its text alone; a row as wide as the title keeps the title
  // whole ("localhost:3000:UDP" was cut).
  if (auto* grid = qobject_cast<QGridLayout*>(box.layout()))
    grid->addItem(new QSpacerItem(TitleBarWidth(box, box.windowTitle()), 0), grid->rowCount(), 0, 1,
                  grid->columnCount());
  // Closing the box counts as its last button (No, Cancel, Ignore), as the escape key does.
  box.setEscapeButton(made.back().first);
  box.exec();
  for (const auto& [button, result] : made)
    if (box.clickedButton() == button) return result;
  return made.back().second;
}

std::string QtUserDialogs::InputBox(const std::string& prompt, const std::string& title,
                                    const std::string& default_text) {
  QInputDialog dialog(parent_);
  dialog.setWindowTitle(QString::fromStdString(title));
  dialog.setLabelText(QString::fromStdString(prompt));
  dialog.setTextValue(QString::fromStdString(default_text));
  dialog.setOkButtonText(QStringLiteral("OK"));
  dialog.setCancelButtonText(QStringLiteral("Abbrechen"));
  // The dialog's layout fixes its size from its parts, so the prompt carries the title's width.
  if (auto* label = dialog.findChild<QLabel*>())
    label->setMinimumWidth(TitleBarWidth(dialog, dialog.windowTitle()));
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.textValue().toStdString();
}

std::string QtUserDialogs::FileNameBox(const std::string& prompt, const std::string& title,
                                       const std::string& default_text, bool saving) {
  FileNameDialog dialog(QString::fromStdString(prompt), QString::fromStdString(title),
                        QString::fromStdString(default_text), saving, parent_);
  if (dialog.exec() != QDialog::Accepted) return {};
  return dialog.FileName().toStdString();
}

}  // namespace apps
