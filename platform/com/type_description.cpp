/*
 * Looks up dispatch members by id or by name with a linear scan of the member table, so the first
 * match in table order wins.
 */
#include "com/type_description.h"

namespace com {

bool EqualsNoCase(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    // Folds only A to Z, so other bytes must match exactly.
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? char(c - 'A' + 'a') : c; };
    if (lower(a[i]) != lower(b[i])) return false;
  }
  return true;
}

const MemberDescription* TypeDescription::Find(DispId id) const {
  for (const auto& m : members)
    if (m.id == id) return &m;
  return nullptr;
}

DispId TypeDescription::IdOf(std::string_view name) const {
  for (const auto& m : members)
    if (EqualsNoCase(m.name, name)) return m.id;
  return kDispIdUnknown;
}

}  // namespace com
