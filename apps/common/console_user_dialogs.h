#pragma once
// Message boxes for unattended runs: each text goes to stderr as one line ("title: text") and
// the default button answers it; input boxes answer empty, which cancels the action.
//
// Thread: the program's user-interface thread.

#include "common/user_dialogs.h"

namespace apps {

class ConsoleUserDialogs : public UserDialogs {
 public:
  MsgResult MessageBox(const std::string& text, const std::string& title, MsgButtons buttons,
                       MsgIcon icon, int default_button) override;
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& default_text) override;
};

}  // namespace apps
