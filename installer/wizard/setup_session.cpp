#include "wizard/setup_session.h"

#include <ctime>

#include "steps/install_steps.h"
#include "steps/stop_request.h"

namespace kestrin {

SetupSession::SetupSession(Prompter& p, SetupToolkit& t, InstallSteps& st, reg::Registry& r)
    : prompter(p), toolkit(t), steps(st), registry(r), components(1), today(TodayText) {
  components[0].selected = 1;
}

bool SetupSession::FilesCopied(const ComponentEntry& c) const {
  return c.medium_mode == 0 || (c.medium_mode == 2 && !form.cd_setup.checked);
}

Answer SetupSession::Ask(const std::string& text, const std::string& title, Buttons buttons,
                         Icon icon, int default_button) {
  const bool hourglass = form.hourglass;
  form.hourglass = false;
  Refresh();
  const Answer answer = prompter.Show({text, title, buttons, icon, default_button});
  form.hourglass = hourglass;
  Refresh();
  return answer;
}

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

void SetupSession::AbortSetup() {
  UndoRun();
  End(kExitAborted);
}

std::string FillPlaceholders(std::string_view text, std::string_view value1,
                             std::string_view value2) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '|' && i + 1 < text.size() && (text[i + 1] == '1' || text[i + 1] == '2')) {
      out += text[i + 1] == '1' ? value1 : value2;
      ++i;
    } else {
      out += text[i];
    }
  }
  return out;
}

std::string TodayText() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  char text[16];
  std::strftime(text, sizeof text, "%d.%m.%Y", &local);
  return text;
}

std::string WithTrailingSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

std::string WithoutTrailingSlash(std::string path) {
  if (path.size() > 1 && path.back() == '/') path.pop_back();
  return path;
}

}  // namespace kestrin
