/*
 * Looks up the remembered installation directory, answering a missing value and a failed read
 * alike with empty text, and empties the form's list of changed files.
 */
#include "install_steps.h"

#include "registry/registry.h"
#include "setup_session.h"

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

void BaseInstallSteps::BuildChangedFiles(SetupSession& s) {
  s.form.changed_files.clear();
}

}  // namespace kestrin
