#pragma once
// Message boxes and input boxes of the programs. The windows ask through this interface, so a
// test or an unattended run answers from a script instead of a person.
//
// Thread: the program's user-interface thread.

#include <string>

namespace apps {

enum class MsgButtons { kOk, kOkCancel, kYesNo, kYesNoCancel, kRetryCancel, kAbortRetryIgnore };
enum class MsgIcon { kNone, kCritical, kQuestion, kExclamation, kInformation };
enum class MsgResult { kOk, kCancel, kYes, kNo, kRetry, kAbort, kIgnore };

class UserDialogs {
 public:
  virtual ~UserDialogs() = default;

  // `default_button` counts the buttons from 0 (kYesNo with 1: "Nein" is the default).
  virtual MsgResult MessageBox(const std::string& text, const std::string& title,
                               MsgButtons buttons = MsgButtons::kOk, MsgIcon icon = MsgIcon::kNone,
                               int default_button = 0) = 0;
  // The text the user confirmed; empty when the user cancelled.
  virtual std::string InputBox(const std::string& prompt, const std::string& title,
                               const std::string& default_text = {}) = 0;
  // An input box for a file name that also offers the desktop's file dialog; `saving` when
  // the file is to be written. A script answers it as an input box.
  virtual std::string FileNameBox(const std::string& prompt, const std::string& title,
                                  const std::string& default_text, bool saving) {
    (void)saving;
    return InputBox(prompt, title, default_text);
  }
};

}  // namespace apps
