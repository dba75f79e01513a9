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
  // In a first installation every log line is this run's: a component whose files stay on
  // the medium is not marked, yet its shortcuts were made and logged.
  for (int i = ComponentCount(); i >= 0; --i)
    if (components[i].installed == "*" ||
        (mode == InstallMode::kInstall && !components[i].log.empty()))
      steps.RemoveComponent(*this, i, 0);
  journal.RollBack(registry);
  DisarmStopSignals();
}

void SetupSession::AbortSetup() {
  UndoRun();
  End(kExitAborted);
}

}  // namespace kestrin
