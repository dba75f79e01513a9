#pragma once
// The journal of one run: every install log entry and every change the copy step makes to
// the machine is appended to "~setup.jnl" beside the installation record and flushed to disk
// before the change is made, and every file the run replaces (or logs as installed although
// it was there before) is first kept aside under the system root. An abort rolls the journal
// back; a run killed outright leaves it, and the next start on that directory rolls it back.
// A run that ends well deletes the journal and the kept files.
//
// Records are lines of tab-separated fields (tabs, line ends and "%" escaped as %09 %0A %0D
// %25); a line torn by a kill is not read.
//
// Used on the installer's one thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.h"

namespace kestrin {

struct SetupSession;

class RunJournal {
 public:
  static constexpr char kFileName[] = "~setup.jnl";

  RunJournal() = default;
  RunJournal(const RunJournal&) = delete;
  RunJournal& operator=(const RunJournal&) = delete;
  ~RunJournal();

  bool active() const { return fd_ >= 0; }
  const std::string& path() const { return path_; }

  // Opens the journal in `install_dir` (which exists). False with the system's reason when
  // the file cannot be made.
  bool Begin(const std::string& install_dir, std::string& error);

  // One install log entry of a component.
  void LogEntry(int component, std::string_view kind, std::string_view value);
  // A directory about to be made by this run.
  void CreatedDir(const std::string& dir);
  // A file about to be made where none was.
  void NewFile(const std::string& path);
  // A temporary file about to be made.
  void TempFile(const std::string& path);
  // Keeps the existing file `path` aside (a hard link, or a copy across file systems) before
  // this run replaces it or logs it as installed. False with the reason when it cannot.
  bool KeepAside(const std::string& path, std::string& error);
  // Notes the registry value (or its absence, and the keys that are missing) before this run
  // sets it.
  void ValueBefore(reg::Registry& registry, reg::Hive hive, const std::string& key,
                   const std::string& name);
  // Notes which levels of a key are missing before this run makes them.
  void KeyBefore(reg::Registry& registry, reg::Hive hive, const std::string& key);

  // The run ended well: journal and kept files go.
  void Commit();
  // Undoes the records in reverse order: made files deleted, kept files put back byte for
  // byte, registry values restored, made directories removed when empty; then the journal
  // goes. Log entries are not undone here (the install log's own removal does that).
  void RollBack(reg::Registry& registry);

  // Whether a journal was left in `install_dir` by a run that did not end.
  static bool Leftover(const std::string& install_dir);
  // Says so and rolls the leftover journal back: the log entries through the steps' removal,
  // then the records. Cancel ends the program without touching anything.
  static void RecoverLeftover(SetupSession& s, const std::string& install_dir);

 private:
  void Write(std::vector<std::string> fields);
  void Close();
  static std::string MissingFrom(reg::Registry& registry, reg::Hive hive, const std::string& key);
  static void RollBackRecords(const std::vector<std::vector<std::string>>& records,
                              reg::Registry& registry, const std::string& journal_path);

  int fd_ = -1;
  std::string path_;
  std::string backup_dir_;
  int backups_ = 0;
  std::vector<std::vector<std::string>> records_;
};

// The records of a journal's text; a last line without its line end is left out. The
// fuzzer's entry.
std::vector<std::vector<std::string>> ParseJournal(std::string_view text);
std::string JournalLine(const std::vector<std::string>& fields);

}  // namespace kestrin
