#include "wizard/scripted_prompter.h"

namespace kestrin {

std::string ScriptedPrompter::OneLine(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\r') continue;
    if (text[i] == '\n')
      out += " | ";
    else
      out += text[i];
  }
  return out;
}

Answer ScriptedPrompter::Show(const Message& message) {
  const std::string line = OneLine(message.text);
  shown_.push_back(message.title + ": " + line);
  for (size_t i = 0; i < answers_.size(); ++i) {
    const ScriptAnswer& a = answers_[i];
    if (a.input || (used_[i] && !a.always)) continue;
    if (message.text.find(a.text) == std::string::npos) continue;
    for (int k = 0; k < AnswerCount(message.buttons); ++k) {
      const Answer answer = AnswerAt(message.buttons, k);
      if (a.button == AnswerCaption(answer)) {
        used_[i] = true;
        if (log_)
          *log_ << "message [" << message.title << "] " << line << " => " << a.button << "\n";
        return answer;
      }
    }
    throw ScriptError{"line " + std::to_string(a.line) + ": the message \"" + line +
                      "\" has no button " + a.button};
  }
  throw ScriptError{"no answer for the message \"" + line + "\""};
}

std::string ScriptedPrompter::Input(const std::string& prompt, const std::string& title,
                                    const std::string& default_text) {
  const std::string line = OneLine(prompt);
  shown_.push_back(title + ": " + line);
  for (size_t i = 0; i < answers_.size(); ++i) {
    const ScriptAnswer& a = answers_[i];
    if (!a.input || (used_[i] && !a.always)) continue;
    if (prompt.find(a.text) == std::string::npos) continue;
    used_[i] = true;
    if (log_) *log_ << "input [" << title << "] " << line << " => " << a.button << "\n";
    return a.button;
  }
  throw ScriptError{"no answer for the input box \"" + line + "\""};
}

}  // namespace kestrin
