#pragma once
// One installer run as the steps see it: the session's shared state and services, the
// installation steps, and what the steps own for the run (the copy state and the journal).
// The setup-list reader, the wizard and the installation steps all work on one SetupSession.
//
// Used on the installer's one thread only.

#include <string_view>

#include "session/run_session.h"
#include "steps/copy_state.h"
#include "steps/run_journal.h"

namespace kestrin {

class InstallSteps;

struct SetupSession : RunSession {
  SetupSession(Prompter& prompter, SetupToolkit& toolkit, InstallSteps& steps,
               reg::Registry& registry);

  InstallSteps& steps;
  CopyState copy;      // the copy and registration steps' state of this run
  RunJournal journal;  // what this run changed, for its undo

  // Appends "Install_" + kind + "=" + value to the current component's log, and to the run's
  // journal.
  void AppendLog(std::string_view kind, std::string_view value);

  // Rolls the run's journal back, which puts the machine as it was before the run; a run
  // without a journal undoes the components it installed (highest first) by their logs.
  void UndoRun();
  // UndoRun; the run has ended with kExitAborted.
  RunEnd Abort();
  // Abort from inside a step's loops: ends the run by throwing SetupEnd.
  [[noreturn]] void AbortSetup();
};

}  // namespace kestrin
