#include "common/console_user_dialogs.h"

#include <cstdio>

namespace apps {

namespace {

// The index counts from 0 in the same button order as ButtonsOf in qt_user_dialogs.cpp, so kYesNo
// with 1 gives kNo in both.
MsgResult DefaultOf(MsgButtons buttons, int index) {
  static constexpr MsgResult kOk[] = {MsgResult::kOk};
  static constexpr MsgResult kOkCancel[] = {MsgResult::kOk, MsgResult::kCancel};
  static constexpr MsgResult kYesNo[] = {MsgResult::kYes, MsgResult::kNo};
  static constexpr MsgResult kYesNoCancel[] = {MsgResult::kYes, MsgResult::kNo, MsgResult::kCancel};
  static constexpr MsgResult kRetryCancel[] = {MsgResult::kRetry, MsgResult::kCancel};
  static constexpr MsgResult kAri[] = {MsgResult::kAbort, MsgResult::kRetry, MsgResult::kIgnore};
  auto pick = [index](const auto& list) {
    const int n = static_cast<int>(std::size(list));
    // An index outside the list falls back to the first button: kOkCancel with 2 gives kOk.
    return list[index >= 0 && index < n ? index : 0];
  };
  switch (buttons) {
    case MsgButtons::kOk:
      return pick(kOk);
    case MsgButtons::kOkCancel:
      return pick(kOkCancel);
    case MsgButtons::kYesNo:
      return pick(kYesNo);
    case MsgButtons::kYesNoCancel:
      return pick(kYesNoCancel);
    case MsgButtons::kRetryCancel:
      return pick(kRetryCancel);
    case MsgButtons::kAbortRetryIgnore:
      return pick(kAri);
  }
  return MsgResult::kOk;
}

}  // namespace

MsgResult ConsoleUserDialogs::MessageBox(const std::string& text, const std::string& title,
                                         MsgButtons buttons, MsgIcon icon, int default_button) {
  std::string line = title.empty() ? text : title + ": " + text;
  // Line breaks inside the text would split one message over several lines of stderr.
  for (char& c : line)
    if (c == '\n' || c == '\r') c = ' ';
  std::fprintf(stderr, "%s\n", line.c_str());
  std::fflush(stderr);
  return DefaultOf(buttons, default_button);
}

std::string ConsoleUserDialogs::InputBox(const std::string& prompt, const std::string& title,
                                         const std::string& default_text) {
  // Neither the prompt nor default_text is used or printed.
  return {};
}

}  // namespace apps
