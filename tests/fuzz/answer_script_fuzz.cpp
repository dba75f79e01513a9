// Fuzz target for the answer file of unattended runs. Besides not crashing: an accepted file
// names its statements by line in file order, every button is one the boxes know, and the
// script written back as text reads back to the same statements, so what a run does is what
// the file says and nothing else.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/list/text_encoding.h"
#include "installer/session/prompter.h"
#include "installer/steps/setup_list.h"
#include "installer/wizard/answer_script.h"
#include "token_text.h"

namespace {

constexpr std::string_view kTokens[] = {
    "next\n",
    "back\n",
    "cancel\n",
    "update\n",
    "uninstall\n",
    "uninstall-all\n",
    "directory /opt/Mein Kit\n",
    "component Sender Teil on\n",
    "component Proxy\toff\n",
    "cdsetup on\n",
    "changed-files all\n",
    "changed-files none\n",
    "keep /opt/kit/a.txt\n",
    "drop /opt/kit/b.txt\n",
    "readme off\n",
    "expect-page Picture_Optionen\n",
    "answer Möchten Sie Setup abbrechen? => Nein\n",
    "always a => b => Ignorieren\n",
    "input Name => \n",
    "# next\n",
    "\r\n",
    "answer ",
    " => ",
};

void Check(bool condition) {
  if (!condition) std::abort();
}

const char* Word(kestrin::ActionKind kind) {
  using K = kestrin::ActionKind;
  switch (kind) {
    case K::kNext:
      return "next";
    case K::kBack:
      return "back";
    case K::kCancel:
      return "cancel";
    case K::kUpdate:
      return "update";
    case K::kUninstall:
      return "uninstall";
    case K::kUninstallAll:
      return "uninstall-all";
    case K::kDirectory:
      return "directory";
    case K::kComponent:
      return "component";
    case K::kCdSetup:
      return "cdsetup";
    case K::kChangedFilesAll:
    case K::kChangedFilesNone:
      return "changed-files";
    case K::kKeep:
      return "keep";
    case K::kDrop:
      return "drop";
    case K::kReadme:
      return "readme";
    case K::kExpectPage:
      return "expect-page";
  }
  std::abort();
}

// The script as an answer file of its own: statements and answers in their line order.
std::string Write(const kestrin::AnswerScript& script) {
  using K = kestrin::ActionKind;
  std::string text;
  size_t a = 0, b = 0;
  while (a < script.actions.size() || b < script.answers.size()) {
    const bool action =
        b == script.answers.size() ||
        (a < script.actions.size() && script.actions[a].line < script.answers[b].line);
    if (action) {
      const kestrin::ScriptAction& s = script.actions[a++];
      text += Word(s.kind);
      if (s.kind == K::kChangedFilesAll) text += " all";
      if (s.kind == K::kChangedFilesNone) text += " none";
      if (!s.argument.empty()) text += " " + s.argument;
      if (s.kind == K::kComponent || s.kind == K::kCdSetup || s.kind == K::kReadme)
        text += s.on ? " on" : " off";
    } else {
      const kestrin::ScriptAnswer& s = script.answers[b++];
      text += s.input ? "input " : s.always ? "always " : "answer ";
      text += s.text + " => " + s.button;
    }
    text += "\n";
  }
  return text;
}

bool SameStatements(const kestrin::AnswerScript& x, const kestrin::AnswerScript& y) {
  if (x.actions.size() != y.actions.size() || x.answers.size() != y.answers.size()) return false;
  for (size_t i = 0; i < x.actions.size(); ++i) {
    const auto &p = x.actions[i], &q = y.actions[i];
    if (p.kind != q.kind || p.argument != q.argument || p.on != q.on) return false;
  }
  for (size_t i = 0; i < x.answers.size(); ++i) {
    const auto &p = x.answers[i], &q = y.answers[i];
    if (p.text != q.text || p.button != q.button || p.always != q.always || p.input != q.input)
      return false;
  }
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string text = fuzz::TokenText(data, size, kTokens);
  const base::Result<kestrin::AnswerScript> parse = kestrin::ParseAnswerScript(text);
  if (!parse) {
    Check(parse.error().message.rfind("line ", 0) == 0);
    return 0;
  }
  const kestrin::AnswerScript& script = *parse;
  const int lines = static_cast<int>(kestrin::SplitLines(text).size());
  int last = 0;
  for (const auto& action : script.actions) {
    Check(action.line > last && action.line <= lines);
    last = action.line;
  }
  for (const auto& answer : script.answers) {
    Check(answer.line >= 1 && answer.line <= lines && !answer.text.empty());
    if (!answer.input) {
      bool known = false;
      for (kestrin::Answer a :
           {kestrin::Answer::kOk, kestrin::Answer::kCancel, kestrin::Answer::kRetry,
            kestrin::Answer::kIgnore, kestrin::Answer::kYes, kestrin::Answer::kNo})
        known = known || answer.button == kestrin::AnswerCaption(a);
      Check(known);
    }
  }
  const std::string again = Write(script);
  Check(kestrin::IsValidUtf8(again));
  const base::Result<kestrin::AnswerScript> reread = kestrin::ParseAnswerScript(again);
  Check(reread.ok() && SameStatements(script, *reread));
  return 0;
}
