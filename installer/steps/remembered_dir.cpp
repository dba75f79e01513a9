#include "steps/remembered_dir.h"

#include "registry/registry.h"
#include "steps/setup_session.h"

namespace kestrin {

std::string RememberedDir::Key() const {
  return "Software\\" + s_.company + "\\" + s_.title;
}

std::string RememberedDir::Read() const {
  try {
    const auto path = s_.registry.GetString(reg::Hive::kCurrentUser, Key(), "Path");
    if (!path) return {};
    return path->substr(0, path->find('\0'));
  } catch (const reg::RegistryError&) {
    return {};  // a failed registry read yields the empty text
  }
}

void RememberedDir::Write() {
  try {
    s_.registry.SetValue(reg::Hive::kCurrentUser, Key(), "Path",
                         reg::Value::Sz(WithoutTrailingSlash(s_.install_dir)));
  } catch (const reg::RegistryError&) {
    s_.Ask("Fehler beim Aktualisieren der Registrierungsdatenbank von Windows", s_.title,
           Buttons::kOk, Icon::kWarning);
  }
}

}  // namespace kestrin
