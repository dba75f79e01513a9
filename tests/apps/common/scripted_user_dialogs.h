#pragma once
// Answers the programs' message and input boxes from a script and records what was asked.

#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "common/user_dialogs.h"

struct AskedBox {
  std::string text, title;
  apps::MsgButtons buttons;
  apps::MsgIcon icon;
  int default_button;
};

class ScriptedUserDialogs : public apps::UserDialogs {
 public:
  apps::MsgResult MessageBox(const std::string& text, const std::string& title,
                             apps::MsgButtons buttons, apps::MsgIcon icon,
                             int default_button) override {
    asked.push_back({text, title, buttons, icon, default_button});
    if (during_box) during_box();
    if (answers.empty()) return apps::MsgResult::kOk;
    apps::MsgResult r = answers.front();
    answers.pop_front();
    return r;
  }
  std::string InputBox(const std::string& prompt, const std::string& title,
                       const std::string& default_text) override {
    inputs_asked.push_back({prompt, title, apps::MsgButtons::kOkCancel, apps::MsgIcon::kNone, 0});
    input_defaults.push_back(default_text);
    if (input_answers.empty()) return {};
    std::string r = input_answers.front();
    input_answers.pop_front();
    return r;
  }

  std::string FileNameBox(const std::string& prompt, const std::string& title,
                          const std::string& default_text, bool saving) override {
    file_boxes.push_back(saving);
    return InputBox(prompt, title, default_text);
  }

  std::deque<apps::MsgResult> answers;
  std::deque<std::string> input_answers;
  std::vector<AskedBox> asked, inputs_asked;
  std::vector<std::string> input_defaults;
  std::vector<bool> file_boxes;      // per input box that offered a file dialog: for saving
  std::function<void()> during_box;  // runs while a box is "open"
};
