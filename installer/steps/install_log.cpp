#include "steps/install_log.h"

#include "list/file_line.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"

namespace kestrin {

void AppendLogTo(SetupSession& s, int component, std::string_view kind, std::string_view value) {
  const int current = s.current_component;
  s.current_component = component;
  SetupList(s).AppendLog(kind, value);
  s.current_component = current;
}

void LogPassedOver(SetupSession& s, int component, const std::string& note) {
  AppendLogTo(s, component, "Note", note);
  ++s.copy.passed_over;
}

std::vector<LogEntry> ParseLog(std::string_view log) {
  std::vector<LogEntry> entries;
  for (const std::string& line : SplitLines(log)) {
    const size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    entries.push_back({line.substr(0, eq), std::string(TrimBlanks(line.substr(eq + 1)))});
  }
  return entries;
}

}  // namespace kestrin
