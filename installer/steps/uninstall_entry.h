#pragma once
// The entry of the installation in the list of installed software: one subkey of
// HKEY_LOCAL_MACHINE\...\Uninstall per installation, whose "UninstallString" starts the
// launcher "setup" in the installation directory for maintenance. Names are chosen and the
// subkey written under one lock, so two installers at once never pick the same name.
//
// Called on the installer's one thread.

#include <string>

namespace kestrin {

struct SetupSession;

inline constexpr char kUninstallKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

class UninstallEntry {
 public:
  explicit UninstallEntry(SetupSession& session) : s_(session) {}

  // Writes the entry and logs "Software" = subkey in component 0; a failure aborts the run.
  // Without the new shell there is no such list, which counts as success.
  void Register();
  // Deletes the entry's values, then its subkey. False when there was none.
  bool Remove(const std::string& subkey);

  // The command that starts the launcher for the installation directory.
  std::string UninstallCommand() const;

 private:
  SetupSession& s_;
};

}  // namespace kestrin
