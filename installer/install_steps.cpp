#include "install_steps.h"

#include "registry/registry.h"
#include "setup_session.h"
#include "steps/command_runner.h"
#include "steps/file_installer.h"
#include "steps/file_registrar.h"

namespace kestrin {

std::string BaseInstallSteps::ReadRememberedDir(SetupSession& s) {
  try {
    const auto path = s.registry.GetString(reg::Hive::kCurrentUser,
                                           "Software\\" + s.company + "\\" + s.title, "Path");
    if (!path) return {};
    // Cuts the value at its first NUL; without one, find returns npos and substr keeps the whole
    // text.
    return path->substr(0, path->find('\0'));
  } catch (const reg::RegistryError&) {
    return {};  // a failed registry read yields the empty text
  }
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
  s.form.changed_files.clear();
}

}  // namespace kestrin
