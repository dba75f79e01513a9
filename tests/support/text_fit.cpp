#include "support/text_fit.h"

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QFontMetrics>
#include <QGroupBox>
#include <QLabel>
#include <QLayout>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QStyle>
#include <QStyleOption>
#include <QTextDocument>
#include <QTimer>
#include <QToolButton>

namespace kit_test {

namespace {

// The text as drawn: "&Datei" shows "Datei", "&&" one "&".
QString Shown(const QString& text) {
  QString out;
  for (int i = 0; i < text.size(); ++i) {
    if (text[i] == '&' && i + 1 < text.size()) ++i;
    out += text[i];
  }
  return out;
}

// The widest line of `text`.
int Advance(const QFontMetrics& fm, const QString& text) {
  int widest = 0;
  for (const QString& line : text.split('\n'))
    widest = std::max(widest, fm.horizontalAdvance(line));
  return widest;
}

class Checker {
 public:
  std::vector<std::string> problems;

  void Need(const QObject* o, const char* what, const QString& text, int needed, int has) {
    if (needed <= has) return;
    problems.push_back(Name(o) + " " + what + ": \"" + text.toStdString() + "\" needs " +
                       std::to_string(needed) + " px, has " + std::to_string(has));
  }

  static std::string Name(const QObject* o) {
    const QString name = o->objectName().isEmpty() ? QStringLiteral("<unnamed>") : o->objectName();
    return name.toStdString() + " (" + o->metaObject()->className() + ")";
  }

  void Label(QLabel* label) {
    QString text = label->text();
    if (text.isEmpty() || !label->pixmap().isNull()) return;
    if (label->textFormat() == Qt::RichText ||
        (label->textFormat() == Qt::AutoText && Qt::mightBeRichText(text))) {
      QTextDocument doc;
      doc.setHtml(text);
      text = doc.toPlainText();
    }
    if (label->buddy()) text = Shown(text);  // without a buddy, "&" is drawn as it is
    const QFontMetrics fm(label->font());
    QRect room = label->contentsRect().adjusted(label->margin(), label->margin(), -label->margin(),
                                                -label->margin());
    if (label->indent() > 0)
      room.setWidth(room.width() - label->indent());
    else if (label->indent() < 0 && label->frameWidth() > 0)
      room.setWidth(room.width() - fm.horizontalAdvance('x') / 2);
    if (label->wordWrap()) {
      const QRect wrapped =
          fm.boundingRect(QRect(0, 0, room.width(), 100000), Qt::TextWordWrap, text);
      Need(label, "height", text, wrapped.height(), room.height());
      return;
    }
    Need(label, "width", text, Advance(fm, text), room.width());
    Need(label, "height", text, fm.height() * int(text.count('\n') + 1), room.height());
  }

  void Button(QAbstractButton* button) {
    const QString text = Shown(button->text());
    if (text.isEmpty()) return;
    QStyleOptionButton opt;
    opt.initFrom(button);
    opt.text = button->text();
    opt.icon = button->icon();
    opt.iconSize = button->iconSize();
    QStyle::SubElement contents = QStyle::SE_PushButtonContents;
    if (qobject_cast<QCheckBox*>(button))
      contents = QStyle::SE_CheckBoxContents;
    else if (qobject_cast<QRadioButton*>(button))
      contents = QStyle::SE_RadioButtonContents;
    else if (auto* tool = qobject_cast<QToolButton*>(button))
      return ToolButton(tool);
    else if (!qobject_cast<QPushButton*>(button))
      return;
    const QRect room = button->style()->subElementRect(contents, &opt, button);
    const QFontMetrics fm(button->font());
    const int icon = opt.icon.isNull() ? 0 : opt.iconSize.width() + 4;
    Need(button, "width", text, fm.horizontalAdvance(text) + icon, room.width());
    Need(button, "height", text, fm.height(), room.height());
  }

  // A tool button that shows its caption (a menu of a wrapping menu bar, say) needs the size
  // the style gives that caption; one that shows only its icon needs nothing.
  void ToolButton(QToolButton* tool) {
    if (tool->toolButtonStyle() == Qt::ToolButtonIconOnly && !tool->icon().isNull()) return;
    const QString text = Shown(tool->text());
    const QSize need = tool->sizeHint();
    Need(tool, "width", text, need.width(), tool->width());
    Need(tool, "height", text, need.height(), tool->height());
  }

  void LineEdit(QLineEdit* edit) {
    const QString text = edit->text().isEmpty() ? edit->placeholderText() : edit->text();
    if (text.isEmpty() || edit->echoMode() != QLineEdit::Normal) return;
    QStyleOptionFrame opt;
    opt.initFrom(edit);
    opt.lineWidth =
        edit->hasFrame() ? edit->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, &opt, edit) : 0;
    QRect room = edit->style()->subElementRect(QStyle::SE_LineEditContents, &opt, edit);
    const QMargins margins = edit->textMargins();
    room = room.marginsRemoved(margins);
    const int kHorizontalMargin = 2;  // QLineEdit's own, on each side
    const QFontMetrics fm(edit->font());
    Need(edit, "width", text, fm.horizontalAdvance(text) + 2 * kHorizontalMargin, room.width());
    Need(edit, "height", text, fm.height(), room.height());
  }

  void ComboBox(QComboBox* combo) {
    QStyleOptionComboBox opt;
    opt.initFrom(combo);
    opt.editable = combo->isEditable();
    opt.frame = combo->hasFrame();
    const QRect room = combo->style()->subControlRect(QStyle::CC_ComboBox, &opt,
                                                      QStyle::SC_ComboBoxEditField, combo);
    const QFontMetrics fm(combo->font());
    // Any entry may be the one shown.
    for (int i = 0; i < combo->count(); ++i) {
      const QString text = combo->itemText(i);
      const int icon = combo->itemIcon(i).isNull() ? 0 : combo->iconSize().width() + 4;
      Need(combo, "entry width", text, fm.horizontalAdvance(text) + icon, room.width());
    }
    if (combo->count() > 0) Need(combo, "height", combo->itemText(0), fm.height(), room.height());
  }

  void GroupBox(QGroupBox* box) {
    const QString text = Shown(box->title());
    if (text.isEmpty()) return;
    const QFontMetrics fm(box->font());
    Need(box, "title width", text, fm.horizontalAdvance(text), box->width());
  }

  void MenuBar(QMenuBar* bar) {
    const QFontMetrics fm(bar->font());
    for (QAction* a : bar->actions()) {
      if (!a->isVisible() || a->isSeparator()) continue;
      const QString text = Shown(a->text());
      const QRect r = bar->actionGeometry(a);
      const bool shown = !r.isEmpty() && bar->rect().contains(r);
      if (!shown)
        problems.push_back(Name(bar) + " entry " + Name(a) + ": \"" + text.toStdString() +
                           "\" is not shown on the bar");
      else
        Need(a, "menu bar entry width", text, fm.horizontalAdvance(text), r.width());
    }
    for (QToolButton* ext : bar->findChildren<QToolButton*>("qt_menubar_ext_button"))
      if (ext->isVisible())
        problems.push_back(Name(bar) + ": entries hidden behind the extension button");
    for (QAction* a : bar->actions())
      if (a->menu()) Menu(a->menu());
  }

  // Menus size themselves to their entries; what can go wrong is a separator drawn with a
  // caption, which some styles show as text.
  void Menu(QMenu* menu) {
    for (QAction* a : menu->actions()) {
      if (a->isSeparator() && !a->text().isEmpty())
        problems.push_back(Name(menu) + " separator " + Name(a) + " carries the caption \"" +
                           a->text().toStdString() + "\"");
      if (a->menu() && a->menu() != menu) Menu(a->menu());
    }
  }

  void Title(QWidget* top) {
    const QString title = top->windowTitle();
    if (title.isEmpty()) return;
    QFont font = QApplication::font("QMdiSubWindowTitleBar");
    font.setBold(true);  // window managers draw titles in bold
    const QFontMetrics fm(font);
    Need(top, "title", title, fm.horizontalAdvance(title) + kTitleBarAllowance, top->width());
  }
};

}  // namespace

std::string Listed(const std::vector<std::string>& problems) {
  std::string out;
  for (const std::string& p : problems) out += "\n  " + p;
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

std::vector<std::string> TextsThatDoNotFitInModal(const std::function<void()>& show) {
  std::vector<std::string> problems;
  bool seen = false;
  WhenModalShown(
      [&problems](QDialog* dialog) {
        problems = TextsThatDoNotFit(dialog);
        dialog->reject();
      },
      &seen);
  show();
  if (!seen) problems.push_back("no modal dialog shown");
  return problems;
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

std::vector<std::string> TextsThatDoNotFit(QWidget* top) {
  if (top->layout()) top->layout()->activate();
  top->ensurePolished();
  QApplication::processEvents();
  Checker c;
  c.Title(top);
  QList<QWidget*> widgets = top->findChildren<QWidget*>();
  for (QWidget* w : widgets) {
    if (!w->isVisibleTo(top) || w->window() != top) continue;
    if (auto* label = qobject_cast<QLabel*>(w))
      c.Label(label);
    else if (auto* button = qobject_cast<QAbstractButton*>(w))
      c.Button(button);
    else if (auto* edit = qobject_cast<QLineEdit*>(w))
      c.LineEdit(edit);
    else if (auto* combo = qobject_cast<QComboBox*>(w))
      c.ComboBox(combo);
    else if (auto* box = qobject_cast<QGroupBox*>(w))
      c.GroupBox(box);
    else if (auto* bar = qobject_cast<QMenuBar*>(w))
      c.MenuBar(bar);
  }
  return c.problems;
}

}  // namespace kit_test
