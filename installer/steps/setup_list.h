#pragma once
// Reading a setup list or installation record into the session, the directory macros, the
// install log and writing the installation record "setup.lst".
//
// Used on the installer's one thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "list/file_line.h"
#include "session/run_end.h"

namespace kestrin {

struct SetupSession;

class SetupList {
 public:
  explicit SetupList(SetupSession& session) : s_(session) {}

  // Reads the list or record at `path`. A file that is missing or cannot be read, a list
  // without a Title and a file line that breaks a rule each end the program (exit code 1)
  // after one message that names the file and the cause; nothing is installed before.
  RunEnd ReadSetupList(const std::string& path);
  // The same for text already in memory (the fuzzer's entry).
  void ReadSetupListText(std::string_view bytes);
  // Whether the list at `path` is an installation record (its [Setup] names the
  // InstallSource it was installed from) rather than an installation source. A source's
  // list is never maintained, rewritten or deleted.
  static bool IsInstallRecord(const std::string& path);

  // Parses a file line with the run's split state; an invalid line (one whose directory turned
  // unreadable since the list was read) shows its message, naming the rule, and aborts the run.
  FileLine SplitFileLine(std::string_view line);

  // A destination directory text made absolute; macros resolved. No trailing "/" is added.
  std::string ResolveDirMacro(std::string_view text);
  // ResolveDirMacro with a trailing "/": the destination directory of a file line.
  std::string ResolveDestDir(std::string_view text);

  // Appends "Install_" + kind + "=" + value to the current component's log.
  void AppendLog(std::string_view kind, std::string_view value);

  // Writes the record "setup.lst" into the installation directory through "~setup.tmp", so a
  // failure leaves the old record in place. Fails naming "setup.lst" and the system's reason
  // when it cannot.
  base::Result<void> WriteInstallRecord();

  // The record's text as WriteInstallRecord would write it; fails when the list it is made
  // from cannot be read.
  base::Result<std::string> BuildInstallRecord();

 private:
  // Every file line is checked when the list is read. An invalid line of [Setup] ends the
  // program; one of another component only makes that component unavailable (its box
  // disabled, the reason as its tooltip).
  RunEnd CheckFileLines();
  // The end of a section of the record: where it was installed from, when, and its log.
  void CloseRecordSection(std::string& out, int component);
  // The sections of installed components that the newer list no longer names.
  void CopyDroppedComponents(std::string& out, const std::vector<std::string>& old_lines);
  RunEnd InvalidLineIn(int component, std::string_view line, LineError error);
  void ReportInvalidLine(std::string_view line, LineError error);
  void HandleEntry(int component, std::string_view key, std::string_view value);
  bool InternetExplorer4Installed();
  std::string ProgramFilesDir();
  std::string CommonFilesDir();
  void RememberDaoPath(const std::string& path);
  void AddCheckBox(const std::string& name);

  SetupSession& s_;
};

// The lines of a text: split at "\n", a "\r" before it removed; no line for a final "\n".
std::vector<std::string> SplitLines(std::string_view text);

}  // namespace kestrin
