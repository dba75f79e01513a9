#include "steps/command_runner.h"

#include "steps/install_log.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "toolkit/setup_toolkit.h"
#include "toolkit/stop_request.h"

namespace kestrin {

void CommandRunner::RunCommands() {
  std::string& queue = s_.command_queue;
  while (!queue.empty()) {
    if (StopRequested()) s_.AbortSetup();
    const size_t end = queue.find('\n');
    const std::string command = queue.substr(0, end);
    // A command leaves the queue when it is started.
    queue.erase(0, end == std::string::npos ? queue.size() : end + 1);
    if (command.empty()) continue;
    if (const base::Result<void> ran = s_.toolkit.RunAndWait(command, 1); !ran) {
      s_.Ask("Das Programm kann nicht gestartet werden:\n" + command + "\n" + ran.error().message,
             s_.title, Buttons::kOk, Icon::kWarning);
      // With the component whose work ran last: the queue does not say whose command it is.
      LogPassedOver(s_, s_.current_component, command + " konnte nicht gestartet werden");
    }
    s_.Refresh();
  }
  if (StopRequested()) s_.AbortSetup();
}

}  // namespace kestrin
