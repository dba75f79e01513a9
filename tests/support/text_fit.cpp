#include "support/text_fit.h"

#include <QAbstractButton>
#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QStyle>
#include <QStyleOptionComboBox>
#include <QStyleOptionFrame>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace kit_test {

namespace {

// A window manager draws the title in a bolder font beside an icon and three buttons, each
// with its padding about one and a half lines wide, and keeps a margin at either end.
constexpr int kTitleBarButtons = 3;

std::string Name(const QObject& o) {
  const std::string name = o.objectName().toStdString();
  return std::string(o.metaObject()->className()) + (name.empty() ? "" : " " + name);
}

std::string Sizes(QSize need, QSize has) {
  return "needs " + std::to_string(need.width()) + "x" + std::to_string(need.height()) + ", has " +
         std::to_string(has.width()) + "x" + std::to_string(has.height());
}

void Add(std::vector<std::string>& out, const QObject& w, const QString& text, QSize need,
         QSize has) {
  if (need.width() <= has.width() && need.height() <= has.height()) return;
  out.push_back(Name(w) + " \"" + text.toStdString() + "\": " + Sizes(need, has));
}

// The text as drawn: "&Datei" shows "Datei", "&&" one "&".
QString Shown(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

void CheckLabel(const QLabel& label, std::vector<std::string>& out) {
  QString text = label.text();
  if (text.isEmpty() || !label.pixmap().isNull()) return;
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
  // Without a buddy, "&" is drawn as it is.
  if (label.buddy()) text = Shown(text);
  QSize need;
  if (label.wordWrap()) {
    need = fm.boundingRect(QRect(0, 0, has.width(), 1 << 20), Qt::TextWordWrap, text).size();
    need.setWidth(0);  // wrapped, the width is the label's own
  } else {
    int widest = 0;
    for (const QString& line : text.split('\n'))
      widest = std::max(widest, fm.horizontalAdvance(line));
    need = QSize(widest, fm.height() * int(text.count('\n') + 1));
  }
  Add(out, label, text, need, has);
}

void CheckButton(const QAbstractButton& button, std::vector<std::string>& out) {
  if (button.text().isEmpty()) return;
  // A tool button that shows only its icon needs no room for its text.
  if (auto* tool = qobject_cast<const QToolButton*>(&button))
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;
  // The style measures a button around QFontMetrics::size of its text (with its icon, frame,
  // indicator or menu arrow): the size hint is the room the text needs.
  Add(out, button, button.text(), button.sizeHint(), button.size());
}

void CheckLineEdit(const QLineEdit& edit, std::vector<std::string>& out) {
  const QString text = edit.text().isEmpty() ? edit.placeholderText() : edit.text();
  if (text.isEmpty() || edit.echoMode() != QLineEdit::Normal) return;
  QStyleOptionFrame opt;
  opt.initFrom(&edit);
  opt.lineWidth =
      edit.hasFrame() ? edit.style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, &edit) : 0;
  const QRect room = edit.style()
                         ->subElementRect(QStyle::SE_LineEditContents, &opt, &edit)
                         .marginsRemoved(edit.textMargins());
  const int kHorizontalMargin = 2;  // QLineEdit's own, on each side
  const QFontMetrics fm = edit.fontMetrics();
  Add(out, edit, text, QSize(fm.horizontalAdvance(text) + 2 * kHorizontalMargin, fm.height()),
      room.size());
}

// Any entry of a combo box may be the one shown, in the field beside the arrow.
void CheckCombo(const QComboBox& combo, std::vector<std::string>& out) {
  QStyleOptionComboBox opt;
  opt.initFrom(&combo);
  opt.editable = combo.isEditable();
  opt.frame = combo.hasFrame();
  const QRect room = combo.style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                   QStyle::SC_ComboBoxEditField, &combo);
  const QFontMetrics fm = combo.fontMetrics();
  for (int i = 0; i < combo.count(); ++i) {
    const QString text = combo.itemText(i);
    if (text.isEmpty()) continue;
    const int icon = combo.itemIcon(i).isNull() ? 0 : combo.iconSize().width() + 4;
    Add(out, combo, text, QSize(fm.horizontalAdvance(text) + icon, fm.height()), room.size());
  }
}

void CheckGroupBox(const QGroupBox& box, std::vector<std::string>& out) {
  if (box.title().isEmpty()) return;
  const QFontMetrics fm = box.fontMetrics();
  const QSize need(fm.size(Qt::TextShowMnemonic, box.title()).width() + fm.height(), fm.height());
  Add(out, box, box.title(), need, box.size());
}

// Menus size themselves to their entries; what can go wrong is a separator drawn with a
// caption, which some styles show as text.
void CheckMenu(const QMenu& menu, std::vector<std::string>& out) {
  for (const QAction* a : menu.actions()) {
    if (a->isSeparator() && !a->text().isEmpty())
      out.push_back(Name(menu) + " separator " + Name(*a) + " carries the caption \"" +
                    a->text().toStdString() + "\"");
    if (a->menu() && a->menu() != &menu) CheckMenu(*a->menu(), out);
  }
}

void CheckMenuBar(const QMenuBar& bar, std::vector<std::string>& out) {
  const QFontMetrics fm = bar.fontMetrics();
  for (QAction* a : bar.actions()) {
    if (!a->isVisible() || a->isSeparator()) continue;
    const QString text = Shown(a->text());
    const QRect r = bar.actionGeometry(a);
    if (r.isEmpty() || !bar.rect().contains(r))
      out.push_back(Name(bar) + " entry " + Name(*a) + " \"" + text.toStdString() +
                    "\" is not shown on the bar");
    else
      Add(out, *a, text, QSize(fm.horizontalAdvance(text), 0), r.size());
  }
  for (const QToolButton* ext : bar.findChildren<QToolButton*>("qt_menubar_ext_button"))
    if (ext->isVisible()) out.push_back(Name(bar) + ": entries hidden behind the extension button");
  for (const QAction* a : bar.actions())
    if (a->menu()) CheckMenu(*a->menu(), out);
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
  window.ensurePolished();
  if (title) CheckTitle(window, out);
  for (const QWidget* w : window.findChildren<QWidget*>()) {
    if (w->window() != &window || !w->isVisibleTo(&window)) continue;
    CheckInside(window, *w, out);
    if (auto* label = qobject_cast<const QLabel*>(w)) CheckLabel(*label, out);
    if (auto* button = qobject_cast<const QAbstractButton*>(w)) CheckButton(*button, out);
    if (auto* edit = qobject_cast<const QLineEdit*>(w)) CheckLineEdit(*edit, out);
    if (auto* combo = qobject_cast<const QComboBox*>(w)) CheckCombo(*combo, out);
    if (auto* box = qobject_cast<const QGroupBox*>(w)) CheckGroupBox(*box, out);
    if (auto* bar = qobject_cast<const QMenuBar*>(w)) CheckMenuBar(*bar, out);
  }
  return out;
}

void WhenModalShown(std::function<void(QDialog*)> inside, bool* seen) {
  *seen = false;
  QTimer::singleShot(0, [inside = std::move(inside), seen] {
    auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
    if (!dialog) return;
    *seen = true;
    inside(dialog);
  });
}

std::vector<std::string> TextMisfitsOfModal(const std::function<void()>& show) {
  std::vector<std::string> misfits;
  bool seen = false;
  WhenModalShown(
      [&misfits](QDialog* dialog) {
        misfits = TextMisfits(*dialog);
        dialog->reject();
      },
      &seen);
  show();
  if (!seen) misfits.push_back("no modal dialog shown");
  return misfits;
}

std::string Listed(const std::vector<std::string>& misfits) {
  std::string out;
  for (const std::string& m : misfits) out += "\n  " + m;
  return out;
}

std::vector<QFont> FontsInUse() {
  QFont debian(QStringLiteral("DejaVu Sans"));
  debian.setPixelSize(14);
  return {QApplication::font(), debian};
}

ScopedAppFont::ScopedAppFont(const QFont& font) : previous_(QApplication::font()) {
  QApplication::setFont(font);
}

ScopedAppFont::~ScopedAppFont() {
  QApplication::setFont(previous_);
}

}  // namespace kit_test
