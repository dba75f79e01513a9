#include "steps/shell_folders.h"

#include "registry/registry.h"
#include "steps/component_removal.h"
#include "steps/install_log.h"
#include "steps/setup_session.h"
#include "sysroot/system_root.h"

namespace kestrin {

std::string DefaultShellFolder(const std::string& value_name) {
  return (sysroot::SystemRoot::Path() /
          (value_name == "ProgramFilesDir" ? "Program Files" : "Common Files"))
      .string();
}

void SeedShellFolders(SetupSession& s) {
  for (const char* name : {"ProgramFilesDir", "CommonFilesDir"}) {
    try {
      if (s.registry.GetValue(reg::Hive::kLocalMachine, kWindowsCurrentVersionKey, name)) continue;
      s.journal.ValueBefore(s.registry, reg::Hive::kLocalMachine, kWindowsCurrentVersionKey, name);
      s.registry.SetValue(reg::Hive::kLocalMachine, kWindowsCurrentVersionKey, name,
                          reg::Value::Sz(DefaultShellFolder(name)));
      // Logged with the base component, so removing everything takes the value away again.
      AppendLogTo(s, 0, "RegValue", RegValueLogText(true, kWindowsCurrentVersionKey, name));
    } catch (const reg::RegistryError&) {
      // The defaults serve; the next installing run tries again.
    }
  }
}

}  // namespace kestrin
