#pragma once
// The programs' message and input boxes on Qt, with German button texts.
//
// Thread: the program's user-interface thread.

#include "common/user_dialogs.h"

class QWidget;

namespace apps {

class QtUserDialogs : public UserDialogs {
 public:
  explicit QtUserDialogs(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }

  MsgResult MessageBox(const std::string& text, const std::string& title, MsgButtons buttons,
                       MsgIcon icon, int default_button) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& default_text) override;

 private:
  QWidget* parent_;
};

}  // namespace apps
