#include "support/text_fit.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QTextDocument>

namespace kit_test {

namespace {

// A window manager draws the title in a bolder font beside an icon and three buttons, each
// with its padding about one and a half lines wide, and keeps a margin at either end.
constexpr int kTitleBarButtons = 3;

std::string Name(const QWidget& w) {
  const std::string name = w.objectName().toStdString();
  return std::string(w.metaObject()->className()) + (name.empty() ? "" : " " + name);
}

std::string Sizes(QSize need, QSize has) {
  return "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", has " +
         std::to_string(has.width()) + "x" + std::to_string(has.height());
}

void Add(std::vector<std::string>& out, const QWidget& w, const QString& text, QSize need,
         QSize has) {
  if (need.width() <= has.width() && need.height() <= has.height()) return;
  out.push_back(Name(w) + " \"" + text.toStdString() + "\": " + Sizes(need, has));
}

void CheckLabel(const QLabel& label, std::vector<std::string>& out) {
  QString text = label.text();
  if (text.isEmpty()) return;
  if (label.textFormat() == Qt::RichText ||
      (label.textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
    QTextDocument doc;
    doc.setHtml(text);
    text = doc.toPlainText();
  }
  const QFontMetrics fm = label.fontMetrics();
  // QLabel indents a framed text by half an "x" on its aligned side (QLabel::indent).
  const int indent = label.indent() >= 0      ? label.indent()
                     : label.frameWidth() > 0 ? fm.horizontalAdvance(QLatin1Char('x')) / 2
                                              : 0;
  const QRect room = label.contentsRect().adjusted(label.margin(), label.margin(), -label.margin(),
                                                   -label.margin());
  const QSize has(room.width() - indent, room.height());
  const int mnemonic = label.buddy() ? Qt::TextShowMnemonic : 0;
  QSize need;
  if (label.wordWrap()) {
    need = fm.boundingRect(QRect(0, 0, has.width(), 1 << 20),
                           Qt::TextWordWrap | mnemonic | int(label.alignment()), text)
               .size();
  } else {
    need = fm.size(mnemonic, text);
  }
  Add(out, label, text, need, has);
}

void CheckButton(const QAbstractButton& button, std::vector<std::string>& out) {
  if (button.text().isEmpty()) return;
  // The style measures a button around QFontMetrics::size of its text (with its icon, frame,
  // indicator or menu arrow): the size hint is the room the text needs.
  Add(out, button, button.text(), button.sizeHint(), button.size());
}

void CheckCombo(const QComboBox& combo, std::vector<std::string>& out) {
  const QString text = combo.currentText();
  if (text.isEmpty()) return;
  QStyleOptionComboBox opt;
  opt.initFrom(&combo);
  opt.editable = combo.isEditable();
  opt.currentText = text;
  const QFontMetrics fm = combo.fontMetrics();
  const QSize need = combo.style()->sizeFromContents(
      QStyle::CT_ComboBox, &opt, QSize(fm.horizontalAdvance(text), fm.height()), &combo);
  Add(out, combo, text, need, combo.size());
}

void CheckGroupBox(const QGroupBox& box, std::vector<std::string>& out) {
  if (box.title().isEmpty()) return;
  const QFontMetrics fm = box.fontMetrics();
  const QSize need(fm.size(Qt::TextShowMnemonic, box.title()).width() + fm.height(), fm.height());
  Add(out, box, box.title(), need, box.size());
}

void CheckTitle(const QWidget& window, std::vector<std::string>& out) {
  const QString title = window.windowTitle();
  if (title.isEmpty()) return;
  const QFontMetrics fm = window.fontMetrics();
  const int chrome = (1 + kTitleBarButtons) * fm.height() * 3 / 2 + 2 * fm.height();
  const QSize need(fm.horizontalAdvance(title) * 11 / 10 + chrome, fm.height());
  if (need.width() > window.width())
    out.push_back(Name(window) + " title \"" + title.toStdString() +
                  "\": " + Sizes(need, window.size()));
}

// Inside the window: a widget that reaches past its window's edge is cut there.
void CheckInside(const QWidget& window, const QWidget& w, std::vector<std::string>& out) {
  const QRect in_window(w.mapTo(&window, QPoint(0, 0)), w.size());
  if (!window.rect().contains(in_window))
    out.push_back(Name(w) + " reaches outside its window: at " + std::to_string(in_window.x()) +
                  "," + std::to_string(in_window.y()) + " " +
                  Sizes(in_window.size(), window.size()));
}

}  // namespace

std::vector<std::string> TextMisfits(const QWidget& window, bool title) {
  std::vector<std::string> out;
  if (title) CheckTitle(window, out);
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (w->isWindow() || !w->isVisibleTo(&window)) continue;
    CheckInside(window, *w, out);
    if (auto* label = qobject_cast<const QLabel*>(w)) CheckLabel(*label, out);
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) CheckButton(*button, out);
    if (auto* combo = qobject_cast<const QComboBox*>(w)) CheckCombo(*combo, out);
    if (auto* box = qobject_cast<const QGroupBox*>(w)) CheckGroupBox(*box, out);
  }
  return out;
}

}  // namespace kit_test
