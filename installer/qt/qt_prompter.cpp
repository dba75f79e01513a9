#include "qt/qt_prompter.h"

#include <QApplication>
#include <QInputDialog>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace kestrin {

Answer QtPrompter::Show(const Message& message) {
  QMessageBox box(parent_);
  box.setObjectName("MsgBox");
  box.setWindowTitle(QString::fromStdString(message.title));
  box.setText(QString::fromStdString(message.text));
  switch (message.icon) {
    case Icon::kError:
      box.setIcon(QMessageBox::Critical);
      break;
    case Icon::kQuestion:
      box.setIcon(QMessageBox::Question);
      break;
    case Icon::kWarning:
    case Icon::kExclamation:
      box.setIcon(QMessageBox::Warning);
      break;
    case Icon::kInformation:
      box.setIcon(QMessageBox::Information);
      break;
    case Icon::kNone:
      break;
  }
  std::vector<std::pair<QPushButton*, Answer>> buttons;
  for (int i = 0; i < AnswerCount(message.buttons); ++i) {
    const Answer answer = AnswerAt(message.buttons, i);
    const auto role = answer == Answer::kCancel || answer == Answer::kNo ? QMessageBox::RejectRole
                                                                         : QMessageBox::AcceptRole;
    QPushButton* button = box.addButton(AnswerCaption(answer), role);
    buttons.emplace_back(button, answer);
    if (i == message.default_button) box.setDefaultButton(button);
    if (answer == EscapeAnswer(message.buttons)) box.setEscapeButton(button);
  }
  QApplication::setOverrideCursor(Qt::ArrowCursor);
  box.exec();
  QApplication::restoreOverrideCursor();
  for (const auto& [button, answer] : buttons)
    if (box.clickedButton() == button) return answer;
  // Closed without a button.
  return EscapeAnswer(message.buttons);
}

std::string QtPrompter::Input(const std::string& prompt, const std::string& title,
                              const std::string& default_text) {
  bool ok = false;
  const QString text =
      QInputDialog::getText(parent_, QString::fromStdString(title), QString::fromStdString(prompt),
                            QLineEdit::Normal, QString::fromStdString(default_text), &ok);
  return ok ? text.toStdString() : std::string();
}

}  // namespace kestrin
