#pragma once
// The menu half of the connection list's form on a Qt window: the menu array
// menu_connection(i) under menu_connections. Element 0 lives as long as the window; the list
// creates and destroys the entries from 1 up. A window derives from this and adds the
// control array ConstantRate1(i) and its message boxes.
//
// Thread: the program's user-interface thread.

#include <cstdint>
#include <functional>
#include <map>
#include <string>

#include "common/verbindungen_form.h"

class QAction;
class QMenu;

namespace apps {

class QtConnectionMenu : public VerbindungenForm {
 public:
  // Called once, when the window has made `menu` (menu_connections); choosing entry i calls
  // `on_choose(i)`.
  void SetUpConnectionMenu(QMenu* menu, std::function<void(int16_t)> on_choose);

  void CreateMenuConnection(int16_t index) override;
  void DestroyMenuConnection(int16_t index) override;
  void SetMenuConnectionVisible(int16_t index, bool visible) override;
  void SetMenuConnectionCaption(int16_t index, const std::string& caption) override;
  std::string MenuConnectionCaption(int16_t index) override;
  void SetMenuConnectionsEnabled(bool enabled) override;

 private:
  QMenu* menu_connections_ = nullptr;
  std::function<void(int16_t)> on_choose_;
  std::map<int16_t, QAction*> menu_connection_;
};

}  // namespace apps
