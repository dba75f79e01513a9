#pragma once
// What the type library says about one dispatch or event interface. It is derived from the
// member table of the class that implements the interface, never written by hand.

#include <string>
#include <vector>

#include "com/dispatch.h"
#include "com/guid.h"
#include "com/variant.h"

namespace com {

enum class MemberKind : uint8_t { kProperty, kMethod };

enum MemberFlag : uint32_t {
  kNoFlags = 0,
  kReadOnly = 1,  // the type library marks it read-only
  kHidden = 2,
  kNonBrowsable = 4,
};

struct ParamDescription {
  std::string name;
  VarType type;
};

struct MemberDescription {
  DispId id;
  std::string name;
  MemberKind kind;
  uint32_t flags;
  VarType type;  // property type, or method result (kEmpty: none)
  std::vector<ParamDescription> params;
  bool settable;  // a property that takes a put
};

struct TypeDescription {
  std::string name;  // "_DCodec"
  Guid iid;
  std::string help;  // "Dispatch interface for Codec Control"
  std::vector<MemberDescription> members;

  const MemberDescription* Find(DispId id) const;
  // Case-insensitive name lookup; kDispIdUnknown when absent.
  DispId IdOf(std::string_view name) const;
};

}  // namespace com
