#pragma once
// Runs the wizard from an answer script with no window: the script's statements press the
// buttons and set the boxes in order, exactly as a user would; a statement that the shown
// page does not allow (a disabled button, an unknown component) is an error.
//
// Used on the installer's one thread only.

#include <ostream>

#include "wizard/answer_script.h"
#include "wizard/setup_wizard.h"

namespace kestrin {

// Performs the actions after SetupWizard::Start. Returns the exit code: the one the run ended
// with, or kExitScript (with the reason on `errors`) when the script fails or runs out.
int RunActions(SetupWizard& wizard, const AnswerScript& script, std::ostream& errors);

// After a script error: undoes what the run did (like "Abbruch") before the program ends.
void UndoAfterScriptError(SetupSession& s, std::ostream& errors);

}  // namespace kestrin
