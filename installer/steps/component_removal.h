#pragma once
// Undoing one component's install log, from its last entry to its first, so files go before
// the directories that hold them and what was done last is undone first. An entry that cannot
// be undone (a file in use or gone, a directory not empty, a shortcut missing) is passed over.
// Every removal goes through the run's journal, so an abort brings it back. An
// "Install_DllPrevious" entry right after an "Install_DllSelfRegister" names the library whose
// classes the registration took over; it is registered again once its successor is not.
//
// Called on the installer's one thread.

#include <string>
#include <vector>

#include "steps/install_log.h"

namespace kestrin {

struct SetupSession;

// The log value of a registry value the installation created: "HKEY_LOCAL_MACHINE\\key\\name"
// (or HKEY_CURRENT_USER); undone by deleting the value and the keys it leaves empty.
std::string RegValueLogText(bool local_machine, const std::string& key, const std::string& name);

// Step filters.
inline constexpr int kUndoAll = 0;
inline constexpr int kUndoFiles = 1;      // PrivateFile, SharedFile, CreateDir
inline constexpr int kUndoShortcuts = 2;  // ShellLink, ShellFolder
inline constexpr int kUndoRegistry = 3;   // DllSelfRegister, ExeSelfRegister, Software, RegValue

class ComponentRemoval {
 public:
  explicit ComponentRemoval(SetupSession& session) : s_(session) {}

  void RemoveComponent(int component, int step);

 private:
  // The log to undo: on the update path the previous installation's, except for a component
  // this run installed itself (an abort then undoes what the run did).
  std::string LogOf(int component) const;
  void Undo(const LogEntry& entry, int step, const std::vector<LogEntry>& log);
  bool KeptAsChanged(const std::string& path) const;
  // Whether the file of a registered library goes in this removal: a private file not kept,
  // or a shared file whose count ends.
  bool WillBeDeleted(const std::string& path, const std::vector<LogEntry>& log) const;

  SetupSession& s_;
};

}  // namespace kestrin
