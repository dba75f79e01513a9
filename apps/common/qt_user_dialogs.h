#pragma once
// The programs' message and input boxes on Qt, with German button texts.
//
// Thread: the program's user-interface thread.

#include "common/user_dialogs.h"

class QString;
class QWidget;

namespace apps {

// The width `window` needs for the window manager to show its whole `title`: the title in a
// bold font beside the window icon and the three title-bar buttons, with margins.
int TitleBarWidth(const QWidget& window, const QString& title);

class QtUserDialogs : public UserDialogs {
 public:
  explicit QtUserDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  MsgResult MessageBox(const std::string& text, const std::string& title, MsgButtons buttons,
                       MsgIcon icon, int default_button) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& default_text) override;
  std::string FileNameBox(const std::string& prompt, const std::string& title,
                          const std::string& default_text, bool saving) override;

 private:
  QWidget* parent_;
};

}  // namespace apps
