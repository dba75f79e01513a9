#pragma once
// The logic of the wizard window `Setup1`: start-up, the page codes and what Next, Back, the
// maintenance buttons and the options page do, the disk-space figures, the finish page and
// the abort path. It only changes the session's FormModel; the Qt window mirrors that model
// and forwards clicks here, and the unattended runner calls the same methods.
//
// Page code = 100 x path + step. Paths: 0 first installation, 1 maintenance started with
// "-setup", 2 maintenance reached because the target holds a record, 3 update.
//
// Used on the installer's one thread only. A method that can end the run returns its RunEnd;
// the caller ends the program with its exit code.

#include <functional>
#include <string>

#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

class SetupWizard {
 public:
  explicit SetupWizard(SetupSession& session) : s_(session), list_(session) {}

  // Form load: the command line is the source directory, or "-setup" and the installation
  // directory.
  RunEnd Start(const std::string& command_line);

  RunEnd ShowPage();
  void ShowDiskSpace(int index);
  // Step line k bold, the others normal; status labels and progress box only for k = 1.
  void ShowStepLine(int k);

  RunEnd OnNext();
  RunEnd OnBack();
  RunEnd OnCancel();
  RunEnd OnUpdate();
  RunEnd OnUninstall();
  RunEnd OnUninstallAll();
  // "Verzeichnis ändern...": `choose` is the SelectPath dialog; it gets the shown directory
  // and returns the chosen one or the empty text.
  RunEnd OnChangeDirectory(const std::function<std::string(const std::string&)>& choose);
  void OnKomponente(int box, bool checked);
  void OnCdSetup(bool checked);
  void OnCdSetupMouseMove();
  void OnFormMouseMove();
  void OnTimer1();
  void OnChangedFilesAll();
  void OnChangedFilesNone();
  void OnChangedFileMarked(int entry, bool marked);
  void OnCheckReadme(bool checked);

  SetupSession& session() { return s_; }
  SetupList& list() { return list_; }
  const FormModel& form() const { return s_.form; }

  static const char* PageName(int code);

 private:
  // Runs one start-up sub-step; an error offers Retry or Cancel (which aborts).
  RunEnd Guarded(const std::function<RunEnd()>& step);
  // Runs steps of the run page; the end one of them threw becomes the result.
  RunEnd RunSteps(const std::function<void()>& steps);
  // The Windows and system directories of the system root.
  void FindSystemDirs();
  // The list the command line names: the source's list, or the record in "-setup" mode.
  RunEnd ReadStartList(const std::string& source);
  RunEnd ReadSourceList();
  // Reads the record in `dir` (with its trailing "/"); that directory stays the installation
  // directory whatever DefaultDir the record names, so maintenance rewrites this record.
  RunEnd ReadRecord(const std::string& dir);
  void ReadRememberedDir();
  bool NoOptions() const;
  // The options page of an update: each box shows whether its component should be updated.
  void ShowUpdateOptions();
  bool SourceHas(const char* name) const;
  RunEnd FirstInstallationRun();
  // The run page of a maintenance or update run.
  RunEnd MaintenanceRun();
  void ShowReadmeOffer();
  void OpenReadme();
  RunEnd WriteRecord();
  // Free KB of `dir`'s file system; -1 after a message when it cannot be read.
  int64_t FreeKb(const std::string& dir);
  // "Plattenplatz reicht nicht aus" when a free figure of disk block `index` is red.
  bool RefusedForDiskSpace(int index);

  SetupSession& s_;
  SetupList list_;
};

}  // namespace kestrin
