#pragma once
// The answer file of an unattended run: the buttons to press in order, the directory, the
// components, and the answers to message boxes. ParseAnswerScript is a plain function over
// the text. Format (one statement a line, "#" starts a comment line):
//
//   next | back | cancel                 press C_Next, C_Back, C_Cancel
//   update | uninstall | uninstall-all   press C_Update, C_Uninstall, C_UninstallAll
//   directory PATH                       "Verzeichnis ändern...", type PATH, "Übernehmen"
//   component NAME on|off                set the check box of component NAME
//   cdsetup on|off                       set " CD-ROM/Netzwerk-gestütztes Setup"
//   changed-files all|none               press "alle" or "keine"
//   keep PATH | drop PATH                mark or unmark one entry of the changed files
//   readme on|off                        set " readme.txt jetzt anzeigen"
//   expect-page NAME                     stop with an error unless page NAME is shown
//   answer TEXT => BUTTON                answer the next message containing TEXT (once)
//   always TEXT => BUTTON                answer every message containing TEXT
//   input TEXT => VALUE                  answer the next input box whose prompt has TEXT
//
// BUTTON is one of Ja, Nein, OK, Abbrechen, Wiederholen, Ignorieren. Answers may stand
// anywhere in the file; each message takes the first matching answer in file order.
//
// Plain data and functions; any thread.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"

namespace kestrin {

enum class ActionKind {
  kNext,
  kBack,
  kCancel,
  kUpdate,
  kUninstall,
  kUninstallAll,
  kDirectory,
  kComponent,
  kCdSetup,
  kChangedFilesAll,
  kChangedFilesNone,
  kKeep,
  kDrop,
  kReadme,
  kExpectPage,
};

struct ScriptAction {
  ActionKind kind = ActionKind::kNext;
  std::string argument;
  bool on = false;
  int line = 0;
};

struct ScriptAnswer {
  std::string text;    // contained in the message
  std::string button;  // caption of the button, or the input value
  bool always = false;
  bool input = false;
  int line = 0;
};

struct AnswerScript {
  std::vector<ScriptAction> actions;
  std::vector<ScriptAnswer> answers;
};

// The script, or an error "line N: what".
base::Result<AnswerScript> ParseAnswerScript(std::string_view text);

}  // namespace kestrin
