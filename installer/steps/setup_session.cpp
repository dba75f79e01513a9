#include "steps/setup_session.h"

#include "steps/install_steps.h"
#include "toolkit/stop_request.h"

namespace kestrin {

SetupSession::SetupSession(Prompter& p, SetupToolkit& t, InstallSteps& st, reg::Registry& r)
    : RunSession(p, t, r), steps(st) {}

void SetupSession::AppendLog(std::string_view kind, std::string_view value) {
  components[current_component].log +=
      "Install_" + std::string(kind) + "=" + std::string(value) + "\r\n";
  journal.LogEntry(current_component, kind, value);
}

void SetupSession::UndoRun() {
  DisarmStopSignals();
  // The journal holds every change of the run with what puts it back, removals included.
  if (journal.active()) return journal.RollBack(registry);
  // Without a journal (the user passed over its failure) the install log is all there is. In
  // a first installation whose run has begun every log line is this run's: a component whose
  // files stay on the medium is not marked, yet its shortcuts were made and logged. Before
  // the run page the logs are those of a list read, naming what earlier runs installed.
  for (int i = ComponentCount(); i >= 0; --i)
    if (components[i].installed == "*" ||
        (mode == InstallMode::kInstall && copy.run_begun && !components[i].log.empty()))
      steps.RemoveComponent(*this, i, 0);
}

RunEnd SetupSession::Abort() {
  UndoRun();
  return RunEnd::Exit(kExitAborted);
}

void SetupSession::AbortSetup() {
  End(Abort().exit_code());
}

}  // namespace kestrin
