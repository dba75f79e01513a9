#include "common/wrapping_menu_bar.h"

#include <algorithm>

#include <QAction>
#include <QKeyEvent>
#include <QMenu>
#include <QResizeEvent>
#include <QTimer>
#include <QToolButton>

namespace apps {

namespace {
constexpr int kMargin = 1;  // around the rows, as a menu bar's panel
}

WrappingMenuBar::WrappingMenuBar(QWidget* parent) : QWidget(parent) {
  setObjectName("menu_bar");
  setSizePolicy(QSizePolicy::Preferred, QSizePolicy::Fixed);
  // The buttons look like menu bar entries: no frame until hovered, no arrow of their own.
  setStyleSheet("QToolButton::menu-indicator { image: none; width: 0px; }");
}

QMenu* WrappingMenuBar::addMenu(const QString& title) {
  auto* menu = new QMenu(title, this);
  auto* button = new QToolButton(this);
  button->setText(title);  // with its '&': the mnemonic opens the menu
  button->setMenu(menu);
  button->setPopupMode(QToolButton::InstantPopup);
  button->setAutoRaise(true);
  button->setToolButtonStyle(Qt::ToolButtonTextOnly);
  button->setFocusPolicy(Qt::NoFocus);
  QAction* action = menu->menuAction();
  auto follow = [button, action, this] {
    button->setText(action->text());
    button->setEnabled(action->isEnabled());
    if (button->isVisibleTo(this) != action->isVisible()) {
      button->setVisible(action->isVisible());
      updateGeometry();
      Place(width(), true);
    }
  };
  connect(action, &QAction::changed, button, follow);
  menu->installEventFilter(this);
  menus_.push_back(menu);
  buttons_.push_back(button);
  button->show();
  updateGeometry();
  Place(width(), true);
  return menu;
}

QToolButton* WrappingMenuBar::ButtonOf(const QMenu* menu) const {
  for (std::size_t i = 0; i < menus_.size(); ++i)
    if (menus_[i] == menu) return buttons_[i];
  return nullptr;
}

int WrappingMenuBar::Place(int width, bool move) {
  int x = kMargin, y = kMargin, row_height = 0, rows = 1;
  for (QToolButton* b : buttons_) {
    if (b->isHidden()) continue;
    const QSize s = b->sizeHint();
    if (x > kMargin && x + s.width() > width - kMargin) {  // wrap, as the original did
      x = kMargin;
      y += row_height;
      row_height = 0;
      ++rows;
    }
    if (move) b->setGeometry(x, y, s.width(), s.height());
    x += s.width();
    row_height = std::max(row_height, s.height());
  }
  if (move) rows_ = rows;
  return y + row_height + kMargin;
}

int WrappingMenuBar::heightForWidth(int width) const {
  return PlaceConst(width);
}

QSize WrappingMenuBar::sizeHint() const {
  int width = 2 * kMargin;
  for (QToolButton* b : buttons_)
    if (!b->isHidden()) width += b->sizeHint().width();
  return {width, PlaceConst(width)};
}

QSize WrappingMenuBar::minimumSizeHint() const {
  // As narrow as its widest menu and one row high: the window asks heightForWidth for the
  // rows its width needs (a taller minimum would hold the bar at its narrowest height).
  int width = 0;
  for (QToolButton* b : buttons_)
    if (!b->isHidden()) width = std::max(width, b->sizeHint().width());
  return {width + 2 * kMargin, sizeHint().height()};
}

void WrappingMenuBar::resizeEvent(QResizeEvent* event) {
  const int rows = rows_;
  Place(event->size().width(), true);
  if (rows != rows_) updateGeometry();  // the window gives the bar its new height
  QWidget::resizeEvent(event);
}

bool WrappingMenuBar::eventFilter(QObject* watched, QEvent* event) {
  auto* menu = qobject_cast<QMenu*>(watched);
  if (menu && event->type() == QEvent::KeyPress) {
    const int key = static_cast<QKeyEvent*>(event)->key();
    const QAction* active = menu->activeAction();
    const bool into_submenu = key == Qt::Key_Right && active && active->menu();
    if ((key == Qt::Key_Left || key == Qt::Key_Right) && !into_submenu) {
      // Move to the neighbouring enabled, visible menu, as a menu bar does.
      const auto at = std::find(menus_.begin(), menus_.end(), menu);
      if (at != menus_.end()) {
        const int n = static_cast<int>(menus_.size());
        int i = static_cast<int>(at - menus_.begin());
        for (int step = 0; step < n; ++step) {
          i = (i + (key == Qt::Key_Right ? 1 : n - 1)) % n;
          if (buttons_[i]->isVisibleTo(this) && buttons_[i]->isEnabled()) break;
        }
        QToolButton* next = buttons_[i];
        if (menus_[i] != menu) {
          menu->close();
          QTimer::singleShot(0, next, [next] { next->showMenu(); });
        }
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

}  // namespace apps
