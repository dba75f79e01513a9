#pragma once
// The journal of one run: every change the run makes to the machine (files made, replaced and
// removed, directories made and removed, the record, the registry hives and the shell's
// folders) is appended to "~setup.jnl" beside the installation record and flushed to disk
// before the change is made, and whatever the change would lose is first kept aside under the
// system root: a replaced or removed file as a hard link, each hive file and each shell folder
// as it was when the run began. An abort rolls the journal back; a run killed outright leaves
// it, and the next start on that directory rolls it back, so either way the machine is as it
// was before the run. A run that ends well deletes the journal and the kept files.
//
// Records are lines of tab-separated fields (tabs, line ends and "%" escaped as %09 %0A %0D
// %25); a line torn by a kill is not read.
//
// Used on the installer's one thread only.

#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/result.h"
#include "base/unique_fd.h"
#include "registry/registry.h"
#include "session/run_end.h"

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

  // Opens the journal in `install_dir` (which exists). Fails with the system's reason when
  // the file cannot be made.
  base::Result<void> Begin(const std::string& install_dir);
  // Keeps both hive files and the directories `kept_dirs` (the shell's folders, the system
  // directory) as they are now, once per run; called right after Begin, before the run's
  // first change. What libraries, scripts and programs change there themselves (their
  // registration) is undone through these.
  void KeepMachineState(reg::Registry& registry, const std::vector<std::string>& kept_dirs);

  // One install log entry of a component: the run's progress for a reader of the journal (and
  // a test's kill point); the undo needs none.
  void LogEntry(int component, std::string_view kind, std::string_view value);
  // A directory about to be made by this run.
  void CreatedDir(const std::string& dir);
  // A file about to be made where none was.
  void NewFile(const std::string& path);
  // A temporary file about to be made.
  void TempFile(const std::string& path);
  // Keeps the existing file `path` aside (a hard link, or a copy across file systems) before
  // this run replaces it or logs it as installed. Fails with the reason when it cannot.
  base::Result<void> KeepAside(const std::string& path);
  // Removes the file `path` (not a directory), kept aside first so a rollback puts it back.
  void RemoveFile(const std::string& path);
  // Removes the directory `dir` when it is empty. The journal's own directory (and every one
  // removed after it) goes only when the run ends well, after the journal itself.
  void RemoveDir(const std::string& dir);
  // Notes the registry value (or its absence, and the keys that are missing) before this run
  // sets it; the value comes back even where its hive could not be kept whole.
  void ValueBefore(reg::Registry& registry, reg::Hive hive, const std::string& key,
                   const std::string& name);
  // Notes which levels of a key are missing before this run makes them.
  void KeyBefore(reg::Registry& registry, reg::Hive hive, const std::string& key);

  // The run ended well: a last record says so, then the kept files, the journal and the
  // directories removed after the journal's own go.
  void Commit();
  // Undoes the records in reverse order: made files deleted, kept files put back byte for
  // byte, removed directories made again, hives and shell folders put back as they were,
  // made directories removed when empty; then the journal goes.
  void RollBack(reg::Registry& registry);

  // An exclusive lock on the system root, held while a run makes its installation directory
  // and opens its journal there: of two runs on one directory, the one that made the
  // directory (and logs it) is the one that holds the journal. Waits for the other run.
  static base::UniqueFd LockRoot();

  // Whether a journal was left in `install_dir` by a run that did not end.
  static bool Leftover(const std::string& install_dir);
  // Says so and rolls the leftover journal back: the log entries through the steps' removal,
  // then the records. Cancel ends the run (kExitEnded) without touching anything.
  static RunEnd RecoverLeftover(SetupSession& s, const std::string& install_dir);

 private:
  void Write(std::vector<std::string> fields);
  void Close();
  base::Result<void> EnsureBackupDir();
  std::string NextKeptName();
  static std::string MissingFrom(reg::Registry& registry, reg::Hive hive, const std::string& key);
  static void FinishCommit(const std::vector<std::vector<std::string>>& records,
                           const std::string& journal_path);
  static void RollBackRecords(const std::vector<std::vector<std::string>>& records,
                              reg::Registry& registry, const std::string& journal_path);

  int fd_ = -1;
  std::string path_;
  std::string backup_dir_;
  int backups_ = 0;
  std::vector<std::vector<std::string>> records_;
  std::vector<std::string> deferred_dirs_;
  bool machine_kept_ = false;
};

// The records of a journal's text; a last line without its line end is left out. The
// fuzzer's entry.
std::vector<std::vector<std::string>> ParseJournal(std::string_view text);
std::string JournalLine(const std::vector<std::string>& fields);

}  // namespace kestrin
