#include "steps/component_choice.h"

#include "steps/setup_session.h"

namespace kestrin {

bool ToRemove(const SetupSession& s, int i) {
  const ComponentEntry& c = s.components[i];
  switch (s.mode) {
    case InstallMode::kModify:
      return c.installed.size() > 1 && c.selected == 0;
    case InstallMode::kExisting:
      return c.selected == 1 && c.update_state == 1;
    case InstallMode::kInstall:
      break;
  }
  return false;
}

bool ToInstall(const SetupSession& s, int i) {
  const ComponentEntry& c = s.components[i];
  switch (s.mode) {
    case InstallMode::kModify:
      return (c.installed.empty() && c.selected == 1) || c.installed == "*";
    case InstallMode::kExisting:
      return c.selected == 1;
    case InstallMode::kInstall:
      return c.selected == 1 && s.FilesCopied(c);
  }
  return false;
}

bool RemoveAllApplies(const SetupSession& s) {
  if (s.mode != InstallMode::kModify) return false;
  for (int i = 1; i <= s.ComponentCount(); ++i)
    if (s.components[i].selected) return false;
  return true;
}

const PreviousComponent* PreviousOf(const SetupSession& s, int i) {
  if (i == 0) return s.previous.empty() ? nullptr : &s.previous[0];
  for (size_t p = 1; p < s.previous.size(); ++p)
    if (s.previous[p].name == s.components[i].name) return &s.previous[p];
  return nullptr;
}

}  // namespace kestrin
