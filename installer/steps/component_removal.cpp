#include "steps/component_removal.h"

#include <unistd.h>

#include "registry/registry.h"
#include "steps/component_choice.h"
#include "steps/file_registrar.h"
#include "steps/key_pruning.h"
#include "steps/program_folder.h"
#include "steps/setup_session.h"
#include "steps/shared_count.h"
#include "steps/uninstall_entry.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

namespace {

// The step a log key belongs to; 0 for keys that undo nothing.
int StepOf(const std::string& key) {
  if (key == "Install_PrivateFile" || key == "Install_SharedFile" || key == "Install_CreateDir")
    return kUndoFiles;
  if (key == "Install_ShellLink" || key == "Install_ShellFolder") return kUndoShortcuts;
  if (key == "Install_DllSelfRegister" || key == "Install_ExeSelfRegister" ||
      key == "Install_Software" || key == "Install_RegValue")
    return kUndoRegistry;
  return 0;
}

constexpr std::string_view kLocalMachine = "HKEY_LOCAL_MACHINE\\";
constexpr std::string_view kCurrentUser = "HKEY_CURRENT_USER\\";

// Deletes a value the installation created, and the keys that leaves empty.
void RemoveRegValue(reg::Registry& registry, std::string_view text) {
  const bool local_machine = text.substr(0, kLocalMachine.size()) == kLocalMachine;
  if (!local_machine && text.substr(0, kCurrentUser.size()) != kCurrentUser) return;
  text.remove_prefix(local_machine ? kLocalMachine.size() : kCurrentUser.size());
  const size_t last = text.rfind('\\');
  if (last == std::string_view::npos || last == 0) return;
  const std::string key(text.substr(0, last)), name(text.substr(last + 1));
  registry.Edit(local_machine ? reg::Hive::kLocalMachine : reg::Hive::kCurrentUser,
                [&](reg::KeyNode& root) {
                  reg::KeyNode* node = root.FindPath(key);
                  if (!node || !node->RemoveValue(name)) return;
                  PruneEmptyKeys(root, key);
                });
}

// The lists a library's registration fills: the library takes its own entries away but
// leaves the lists, which go once empty so a removal leaves the hive as it found it.
void PruneClassLists(reg::Registry& registry) {
  registry.Edit(reg::Hive::kLocalMachine, [](reg::KeyNode& root) {
    for (const char* list :
         {"SOFTWARE\\Classes\\CLSID", "SOFTWARE\\Classes\\TypeLib", "SOFTWARE\\Classes\\Interface"})
      PruneEmptyKeys(root, list);
  });
}

}  // namespace

std::string RegValueLogText(bool local_machine, const std::string& key, const std::string& name) {
  return std::string(local_machine ? kLocalMachine : kCurrentUser) + key + "\\" + name;
}

std::string ComponentRemoval::LogOf(int i) const {
  const ComponentEntry& c = s_.components[i];
  if (s_.mode != InstallMode::kExisting || c.installed == "*") return c.log;
  const PreviousComponent* previous = PreviousOf(s_, i);
  return previous ? previous->log : std::string();
}

bool ComponentRemoval::KeptAsChanged(const std::string& path) const {
  for (const ChangedFileEntry& entry : s_.form.changed_files)
    if (entry.marked && entry.path == path) return true;
  return false;
}

bool ComponentRemoval::WillBeDeleted(const std::string& path,
                                     const std::vector<LogEntry>& log) const {
  for (const LogEntry& entry : log) {
    if (entry.value != path) continue;
    if (entry.key == "Install_PrivateFile" && !KeptAsChanged(path)) return true;
    if (entry.key == "Install_SharedFile") {
      try {
        const auto value = s_.registry.GetValue(reg::Hive::kLocalMachine, kSharedDllsKey,
                                                SharedCount(s_).CountName(path));
        const auto count = value ? CountOf(*value) : std::nullopt;
        return !count || *count <= 1;
      } catch (const std::exception&) {
        return false;  // the count cannot be read, so the file stays (see SharedCount)
      }
    }
  }
  return false;
}

void ComponentRemoval::RemoveComponent(int i, int step) {
  if (i < 0 || i > s_.ComponentCount()) return;
  const std::vector<LogEntry> log = ParseLog(LogOf(i));
  for (auto it = log.rbegin(); it != log.rend(); ++it) {
    try {
      Undo(*it, step, log);
    } catch (const std::exception&) {
      // Passed over: the walk goes on with the next entry.
    }
  }
}

void ComponentRemoval::Undo(const LogEntry& entry, int step, const std::vector<LogEntry>& log) {
  const int kind_step = StepOf(entry.key);
  if (kind_step == 0 || (step != kUndoAll && step != kind_step)) return;
  const std::string& value = entry.value;
  if (value.empty()) return;
  if (entry.key == "Install_PrivateFile") {
    if (!KeptAsChanged(value)) {
      // Only a file goes (RemoveFile passes over a directory): a record that names a
      // directory as a file must not take its contents.
      s_.journal.RemoveFile(value);
      FileRegistrar::RemoveFontLink(s_.journal, value);
    }
  } else if (entry.key == "Install_SharedFile") {
    SharedCount(s_).Decrement(value);
  } else if (entry.key == "Install_CreateDir") {
    s_.journal.RemoveDir(value);  // only an empty directory goes
  } else if (entry.key == "Install_ShellLink") {
    ProgramFolder(s_).RemoveLink(value);
  } else if (entry.key == "Install_ShellFolder") {
    ProgramFolder(s_).RemoveFolder(value);
  } else if (entry.key == "Install_DllSelfRegister") {
    // Unregistered while the file is still there, and only when it goes: a library that
    // stays (kept as changed, or still used by another installation) keeps its classes.
    if (!WillBeDeleted(value, log) || s_.toolkit.SelfUnregisterLibrary(value) != 0) return;
    PruneClassLists(s_.registry);
    // The library whose classes the registration took over gets them back (the entry that
    // names it follows this one).
    const size_t at = static_cast<size_t>(&entry - log.data());
    if (at + 1 < log.size() && log[at + 1].key == "Install_DllPrevious" &&
        !WillBeDeleted(log[at + 1].value, log) && ::access(log[at + 1].value.c_str(), R_OK) == 0)
      s_.toolkit.SelfRegisterLibrary(log[at + 1].value);
  } else if (entry.key == "Install_ExeSelfRegister") {
    // A program that cannot be started cannot unregister; its removal goes on regardless.
    (void)s_.toolkit.RunAndWait(QuoteCommandWord(value) + " /UNREGSERVER", 7);
    s_.Refresh();
  } else if (entry.key == "Install_Software") {
    UninstallEntry(s_).Remove(value);
  } else if (entry.key == "Install_RegValue") {
    RemoveRegValue(s_.registry, value);
  }
}

}  // namespace kestrin
