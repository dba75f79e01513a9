#include "wizard/answer_script.h"

#include <map>

#include "base/text.h"
#include "list/text_encoding.h"
#include "steps/setup_list.h"

namespace kestrin {

namespace {

const std::map<std::string, ActionKind, std::less<>> kPlain = {
    {"next", ActionKind::kNext},           {"back", ActionKind::kBack},
    {"cancel", ActionKind::kCancel},       {"update", ActionKind::kUpdate},
    {"uninstall", ActionKind::kUninstall}, {"uninstall-all", ActionKind::kUninstallAll},
};

const char* const kButtons[] = {"Ja", "Nein", "OK", "Abbrechen", "Wiederholen", "Ignorieren"};

// Blanks, tabs and carriage returns: a file edited on Windows may keep a "\r" before trailing
// blanks, and the statement must read the same as without them.
constexpr std::string_view kStatementBlanks = " \t\r";

std::string_view Trim(std::string_view text) {
  return base::Trim(text, kStatementBlanks);
}

bool ReadSwitch(std::string_view word, bool& on) {
  if (word == "on") return on = true, true;
  if (word == "off") return on = false, true;
  return false;
}

// One "answer", "always" or "input" statement.
base::Result<ScriptAnswer> ParseAnswer(std::string_view word, std::string_view rest, int number) {
  const size_t arrow = rest.rfind("=>");
  if (arrow == std::string_view::npos)
    return base::Fail("'" + std::string(word) + "' needs TEXT => ANSWER");
  ScriptAnswer answer;
  answer.text = std::string(Trim(rest.substr(0, arrow)));
  answer.button = std::string(Trim(rest.substr(arrow + 2)));
  answer.always = word == "always";
  answer.input = word == "input";
  answer.line = number;
  if (answer.text.empty()) return base::Fail("the message text to answer is empty");
  if (!answer.input) {
    bool known = false;
    for (const char* b : kButtons) known = known || answer.button == b;
    if (!known)
      return base::Fail("unknown button '" + answer.button +
                        "' (Ja, Nein, OK, Abbrechen, Wiederholen, Ignorieren)");
  }
  return answer;
}

// One statement that presses, sets or expects something.
base::Result<ScriptAction> ParseAction(std::string_view word, std::string_view rest, int number) {
  ScriptAction action;
  action.line = number;
  if (auto it = kPlain.find(word); it != kPlain.end()) {
    if (!rest.empty()) return base::Fail("'" + std::string(word) + "' takes nothing after it");
    action.kind = it->second;
  } else if (word == "directory" || word == "keep" || word == "drop" || word == "expect-page") {
    if (rest.empty()) return base::Fail("'" + std::string(word) + "' needs a value");
    action.kind = word == "directory" ? ActionKind::kDirectory
                  : word == "keep"    ? ActionKind::kKeep
                  : word == "drop"    ? ActionKind::kDrop
                                      : ActionKind::kExpectPage;
    action.argument = std::string(rest);
  } else if (word == "component") {
    const size_t last = rest.find_last_of(" \t");
    if (last == std::string_view::npos || !ReadSwitch(rest.substr(last + 1), action.on))
      return base::Fail("'component' needs a name and on or off");
    action.kind = ActionKind::kComponent;
    action.argument = std::string(Trim(rest.substr(0, last)));
  } else if (word == "cdsetup" || word == "readme") {
    if (!ReadSwitch(rest, action.on))
      return base::Fail("'" + std::string(word) + "' needs on or off");
    action.kind = word == "cdsetup" ? ActionKind::kCdSetup : ActionKind::kReadme;
  } else if (word == "changed-files") {
    if (rest == "all")
      action.kind = ActionKind::kChangedFilesAll;
    else if (rest == "none")
      action.kind = ActionKind::kChangedFilesNone;
    else
      return base::Fail("'changed-files' needs all or none");
  } else {
    return base::Fail("unknown statement '" + std::string(word) + "'");
  }
  return action;
}

}  // namespace

base::Result<AnswerScript> ParseAnswerScript(std::string_view raw) {
  if (!IsValidUtf8(raw)) return base::Fail("line 1: the answer file is not UTF-8");
  AnswerScript script;
  int number = 0;
  for (const std::string& full : SplitLines(raw)) {
    ++number;
    const std::string_view line = Trim(full);
    if (line.empty() || line.front() == '#') continue;
    const auto at_line = [&](const base::Error& error) {
      return base::Fail("line " + std::to_string(number) + ": " + error.message);
    };
    const size_t blank = line.find_first_of(" \t");
    const std::string_view word = line.substr(0, blank);
    const std::string_view rest =
        blank == std::string_view::npos ? std::string_view() : Trim(line.substr(blank));
    if (word == "answer" || word == "always" || word == "input") {
      base::Result<ScriptAnswer> answer = ParseAnswer(word, rest, number);
      if (!answer) return at_line(answer.error());
      script.answers.push_back(std::move(*answer));
      continue;
    }
    base::Result<ScriptAction> action = ParseAction(word, rest, number);
    if (!action) return at_line(action.error());
    script.actions.push_back(std::move(*action));
  }
  return script;
}

}  // namespace kestrin
