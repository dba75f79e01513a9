#include "common/qt_connection_menu.h"

#include <QAction>
#include <QMenu>

namespace apps {

void QtConnectionMenu::SetUpConnectionMenu(QMenu* menu, std::function<void(int16_t)> on_choose) {
  menu_connections_ = menu;
  on_choose_ = std::move(on_choose);
}

void QtConnectionMenu::CreateMenuConnection(int16_t index) {
  // A second call for the same index keeps the existing entry with its caption.
  if (menu_connection_.count(index)) return;
  QAction* action = menu_connections_->addAction(QString());
  action->setObjectName(QStringLiteral("menu_connection(%1)").arg(index));
  // A new entry has no text yet, so it stays hidden until SetMenuConnectionVisible shows it.
  action->setVisible(false);
  QObject::connect(action, &QAction::triggered, menu_connections_,
                   [this, index] { on_choose_(index); });
  menu_connection_[index] = action;
}

void QtConnectionMenu::DestroyMenuConnection(int16_t index) {
  auto it = menu_connection_.find(index);
  if (index == 0 || it == menu_connection_.end()) return;
  // The entry leaves the window at once; it may be the one being chosen right now, so it is
  // deleted once that has returned.
  menu_connections_->removeAction(it->second);
  // Without a parent the menu no longer owns the action, and deleteLater alone frees it.
  it->second->setParent(nullptr);
  it->second->deleteLater();
  // Erasing at once lets the same index be created again before the old action is gone.
  menu_connection_.erase(it);
}

void QtConnectionMenu::SetMenuConnectionVisible(int16_t index, bool visible) {
  if (auto it = menu_connection_.find(index); it != menu_connection_.end())
    it->second->setVisible(visible);
}

void QtConnectionMenu::SetMenuConnectionCaption(int16_t index, const std::string& caption) {
  if (auto it = menu_connection_.find(index); it != menu_connection_.end())
    it->second->setText(QString::fromStdString(caption));
}

std::string QtConnectionMenu::MenuConnectionCaption(int16_t index) {
  auto it = menu_connection_.find(index);
  return it == menu_connection_.end() ? std::string() : it->second->text().toStdString();
}

void QtConnectionMenu::SetMenuConnectionsEnabled(bool enabled) {
  menu_connections_->setEnabled(enabled);
  menu_connections_->menuAction()->setEnabled(enabled);
}

}  // namespace apps
