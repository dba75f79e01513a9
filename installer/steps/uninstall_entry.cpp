#include "steps/uninstall_entry.h"

#include "base/text.h"
#include "registry/registry.h"
#include "steps/install_log.h"
#include "steps/key_pruning.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

namespace {

bool DisplayNameTaken(const reg::KeyNode& list, const std::string& name) {
  const std::string lower = base::ToLowerAscii(name);
  for (const reg::KeyNode& entry : list.children) {
    const reg::Value* value = entry.FindValue("DisplayName");
    if (value && value->type == reg::ValueType::kSz && base::ToLowerAscii(value->sz) == lower)
      return true;
  }
  return false;
}

}  // namespace

std::string UninstallEntry::UninstallCommand() const {
  return QuoteCommandWord(s_.install_dir + "setup") + " " +
         QuoteCommandWord(WithoutTrailingSlash(s_.install_dir));
}

void UninstallEntry::Register() {
  if (!NewShell(s_.toolkit)) return;
  std::string subkey;
  try {
    s_.registry.Edit(reg::Hive::kLocalMachine, [&](reg::KeyNode& root) {
      reg::KeyNode& list = root.CreatePath(kUninstallKey);
      subkey = s_.title;
      for (int n = 1; list.Find(subkey); ++n) subkey = s_.title + " #" + std::to_string(n);
      std::string display = s_.title;
      if (DisplayNameTaken(list, display)) {
        const std::string with_dir = s_.title + " (" + s_.install_dir + ")";
        display = with_dir;
        for (int n = 3; DisplayNameTaken(list, display); ++n)
          display = with_dir + " #" + std::to_string(n);
      }
      reg::KeyNode& entry = list.Child(subkey);
      entry.SetValue("DisplayName", reg::Value::Sz(display));
      entry.SetValue("UninstallString", reg::Value::Sz(UninstallCommand()));
    });
  } catch (const std::exception&) {
    // The edit wrote nothing, so there is no half-made subkey to delete again.
    s_.Ask("Fehler beim Aktualisieren der Registrierungsdatenbank von Windows", s_.title,
           Buttons::kOk, Icon::kWarning);
    s_.Ask("Fehler beim Registrieren des Programms zum Entfernen von Anwendungen", s_.title,
           Buttons::kOk, Icon::kWarning);
    s_.AbortSetup();
  }
  AppendLogTo(s_, 0, "Software", subkey);
}

bool UninstallEntry::Remove(const std::string& subkey) {
  // The name comes from the record: it must name one subkey of the list, nothing above it.
  if (subkey.empty() || subkey.find('\\') != std::string::npos) return false;
  bool removed = false;
  s_.registry.Edit(reg::Hive::kLocalMachine, [&](reg::KeyNode& root) {
    removed = false;
    reg::KeyNode* list = root.FindPath(kUninstallKey);
    reg::KeyNode* entry = list ? list->Find(subkey) : nullptr;
    if (!entry) return;
    entry->RemoveValue("DisplayName");
    entry->RemoveValue("UninstallString");
    removed = list->RemoveChild(subkey);
    PruneEmptyKeys(root, kUninstallKey);
  });
  return removed;
}

}  // namespace kestrin
