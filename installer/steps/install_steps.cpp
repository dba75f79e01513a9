#include "steps/install_steps.h"

#include "steps/command_runner.h"
#include "steps/component_removal.h"
#include "steps/file_installer.h"
#include "steps/file_registrar.h"
#include "steps/maintenance_run.h"
#include "steps/program_folder.h"
#include "steps/remembered_dir.h"
#include "steps/setup_session.h"
#include "steps/shared_count.h"
#include "steps/uninstall_entry.h"
#include "steps/update_check.h"

namespace kestrin {

void BaseInstallSteps::CreateFolderAndLinks(SetupSession& s) {
  ProgramFolder(s).CreateFolderAndLinks();
}

void BaseInstallSteps::RegisterUninstallEntry(SetupSession& s) {
  UninstallEntry(s).Register();
}

void BaseInstallSteps::IncrementSharedCount(SetupSession& s, const std::string& path,
                                            bool existed_before) {
  SharedCount(s).Increment(path, existed_before);
}

void BaseInstallSteps::DecrementSharedCount(SetupSession& s, const std::string& path) {
  SharedCount(s).Decrement(path);
}

void BaseInstallSteps::CreateLink(SetupSession& s, int component, const std::string& link_line,
                                  const std::string& base_dir) {
  ProgramFolder(s).CreateLink(component, link_line, base_dir);
}

std::string BaseInstallSteps::ReadRememberedDir(SetupSession& s) {
  return RememberedDir(s).Read();
}

void BaseInstallSteps::WriteRememberedDir(SetupSession& s) {
  RememberedDir(s).Write();
}

int16_t BaseInstallSteps::ComputeUpdateState(SetupSession& s, int component) {
  return UpdateCheck(s).ComputeUpdateState(component);
}

void BaseInstallSteps::CopyStep(SetupSession& s) {
  FileInstaller(s).CopyStep();
}

void BaseInstallSteps::InstallComponent(SetupSession& s, int component) {
  FileInstaller(s).InstallComponent(component);
}

void BaseInstallSteps::RegisterQueuedFiles(SetupSession& s) {
  FileRegistrar(s).RegisterQueuedFiles();
}

void BaseInstallSteps::RunCommands(SetupSession& s) {
  CommandRunner(s).RunCommands();
}

void BaseInstallSteps::BuildChangedFiles(SetupSession& s) {
  UpdateCheck(s).BuildChangedFiles();
}

void BaseInstallSteps::RunMaintenance(SetupSession& s) {
  MaintenanceRun(s).Run();
}

void BaseInstallSteps::RemoveComponent(SetupSession& s, int component, int step) {
  ComponentRemoval(s).RemoveComponent(component, step);
}

}  // namespace kestrin
