#pragma once
// Appending to and reading the install log of one component: "Install_" + kind + "=" + value,
// each line ending with CR LF.
//
// Plain functions; the installer's one thread.

#include <string>
#include <string_view>
#include <vector>

namespace kestrin {

struct SetupSession;

void AppendLogTo(SetupSession& s, int component, std::string_view kind, std::string_view value);
// Work of the list this run passed over (a file, a registration, a shortcut, a command): its
// Note in the component's log, and the run ends with "incomplete" (exit code 5).
void LogPassedOver(SetupSession& s, int component, const std::string& note);

struct LogEntry {
  std::string key;    // "Install_PrivateFile", ...
  std::string value;  // trimmed
};

// The lines of a log, split at the first "=", in written order; lines without "=" are left out.
std::vector<LogEntry> ParseLog(std::string_view log);

}  // namespace kestrin
