/*
 * Turns a numeric style word into a Qt message box. Two lookups read separate bit fields of it,
 * one giving the ordered button list and one the icon; the configuring function applies both, then
 * picks the default button by its position in that list. The showing function runs the result
 * modally and drops the user's choice.
 */
#include "net/system_message_box.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QPushButton>
#include <vector>

namespace video {

namespace {

struct Button {
  QMessageBox::StandardButton button;
  const char* text;
};

// The order matters, because the default button is chosen by index into this list. Values without
// a case, 0 among them, get a single OK, so the list is never empty.
std::vector<Button> ButtonsOf(uint32_t style) {
  switch (style & 0xF) {
    case 1:
      return {{QMessageBox::Ok, "OK"}, {QMessageBox::Cancel, "Abbrechen"}};
    case 2:
      return {{QMessageBox::Abort, "Abbrechen"},
              {QMessageBox::Retry, "Wiederholen"},
              {QMessageBox::Ignore, "Ignorieren"}};
    case 3:
      return {
          {QMessageBox::Yes, "Ja"}, {QMessageBox::No, "Nein"}, {QMessageBox::Cancel, "Abbrechen"}};
    case 4:
      return {{QMessageBox::Yes, "Ja"}, {QMessageBox::No, "Nein"}};
    case 5:
      return {{QMessageBox::Retry, "Wiederholen"}, {QMessageBox::Cancel, "Abbrechen"}};
    case 6:
      return {{QMessageBox::Cancel, "Abbrechen"},
              {QMessageBox::Retry, "Wiederholen"},
              {QMessageBox::Ignore, "Weiter"}};
    default:
      return {{QMessageBox::Ok, "OK"}};
  }
}

QMessageBox::Icon IconOf(uint32_t style) {
  switch (style & 0xF0) {
    case 0x10:
      return QMessageBox::Critical;  // MB_ICONHAND
    case 0x20:
      return QMessageBox::Question;  // MB_ICONQUESTION
    case 0x30:
      return QMessageBox::Warning;  // MB_ICONEXCLAMATION
    case 0x40:
      return QMessageBox::Information;  // MB_ICONASTERISK
    default:
      return QMessageBox::NoIcon;
  }
}

}  // namespace

void ConfigureSystemMessageBox(QMessageBox& box, const std::string& text, uint32_t style,
                               const std::string& caption) {
  box.setText(QString::fromStdString(text));
  box.setWindowTitle(QString::fromStdString(caption));
  box.setIcon(IconOf(style));
  std::vector<Button> buttons = ButtonsOf(style);
  QPushButton* first = nullptr;
  std::vector<QPushButton*> made;
  for (const Button& b : buttons) {
    QPushButton* button = box.addButton(b.button);
    // addButton creates the button with Qt's own label, which this replaces with the German one.
    button->setText(QString::fromUtf8(b.text));
    made.push_back(button);
    if (!first) first = button;
  }
  // Style 0x124 gives Ja and Nein, the question icon and index 1, so Nein is the default. An index
  // beyond the list falls back to the first button.
  size_t default_index = (style >> 8) & 0xF;  // MB_DEFBUTTON2 = 0x100, ...
  box.setDefaultButton(default_index < made.size() ? made[default_index] : first);
  if (style & 0x40000) box.setWindowFlag(Qt::WindowStaysOnTopHint);  // MB_TOPMOST
}

void ShowSystemMessageBox(const std::string& text, uint32_t style, const std::string& caption) {
  QMessageBox box;
  ConfigureSystemMessageBox(box, text, style, caption);
  box.exec();
}

}  // namespace video
