#include "steps/maintenance_run.h"

#include <vector>

#include "steps/component_choice.h"
#include "steps/component_removal.h"
#include "steps/file_installer.h"
#include "steps/install_steps.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "toolkit/stop_request.h"

namespace kestrin {

void MaintenanceRun::StepLine(int k) {
  s_.form.ShowStepLine(k);
  s_.Refresh();
}

void MaintenanceRun::Run() {
  // One transaction: the removals are journaled as the copies are, so an abort or a kill
  // at any point brings the removed components back.
  ArmStopSignals();
  FileInstaller(s_).BeginJournal();
  RemovePass();
  InstallPass();
}

void MaintenanceRun::RemovePass() {
  const bool remove_all = RemoveAllApplies(s_);
  std::vector<int> removed;
  for (int i = 1; i <= s_.ComponentCount(); ++i) {
    // Removing everything also takes the shortcuts of components whose files stayed on the
    // medium: they were logged although the component never counted as installed.
    const bool logged_only =
        remove_all && s_.components[i].installed.empty() && !s_.components[i].log.empty();
    if (ToRemove(s_, i) || logged_only) removed.push_back(i);
  }
  if (removed.empty() && !remove_all) return;

  FormModel& form = s_.form;
  form.label_copy = "Uninstall wird ausgeführt";
  form.run[0].text = "Registierung aktualisieren";
  form.run[1].text = "Programm-Manager-Gruppe/Icons entfernen";
  form.run[2].text = "Dateien entfernen";
  for (int line = 1; line <= 3; ++line) {
    StepLine(line == 1 ? -1 : line);  // line 1 without the copy status
    const int step = line == 1 ? kUndoRegistry : line == 2 ? kUndoShortcuts : kUndoFiles;
    for (int i : removed) {
      s_.steps.RemoveComponent(s_, i, step);
      if (StopRequested()) s_.AbortSetup();
    }
  }
  for (int i : removed) {
    s_.components[i].installed.clear();
    s_.components[i].log.clear();
  }
  if (remove_all) {
    // The record goes first: an interruption after this leaves files, never a record that
    // names what is gone.
    // Only a record this kit wrote goes; an installation source's list is never deleted.
    if (SetupList::IsInstallRecord(s_.install_dir + "setup.lst"))
      s_.journal.RemoveFile(s_.install_dir + "setup.lst");
    s_.steps.RemoveComponent(s_, 0, kUndoAll);
    s_.components[0].installed.clear();
    s_.components[0].log.clear();
  }
}

void MaintenanceRun::InstallPass() {
  std::vector<int> installed;
  for (int i = 1; i <= s_.ComponentCount(); ++i)
    if (ToInstall(s_, i)) installed.push_back(i);
  if (installed.empty()) return;

  FormModel& form = s_.form;
  form.label_copy = "Setup wird ausgeführt";
  form.run[0].text = "Dateien kopieren";
  form.run[1].text = "Programm-Manager-Gruppe/Icons erstellen";
  form.run[2].text = "Registierung aktualisieren";
  StepLine(1);
  for (int i : installed) {
    s_.components[i].installed = "*";
    s_.current_component = i;
    s_.steps.InstallComponent(s_, i);
  }
  StepLine(2);
  for (int i : installed) {
    const ComponentEntry& c = s_.components[i];
    const std::string base = s_.FilesCopied(c) ? s_.install_dir : s_.source_dir;
    const std::string links = c.links;
    for (const std::string& line : SplitLines(links)) s_.steps.CreateLink(s_, i, line, base);
  }
  StepLine(3);
  s_.steps.RegisterQueuedFiles(s_);
  s_.steps.RunCommands(s_);
}

}  // namespace kestrin
