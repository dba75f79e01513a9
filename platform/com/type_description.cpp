#include "com/type_description.h"

#include "base/text.h"

namespace com {

const MemberDescription* TypeDescription::Find(DispId id) const {
  for (const auto& m : members)
    if (m.id == id) return &m;
  return nullptr;
}

DispId TypeDescription::IdOf(std::string_view name) const {
  for (const auto& m : members)
    if (base::EqualsIgnoringAsciiCase(m.name, name)) return m.id;
  return kDispIdUnknown;
}

}  // namespace com
