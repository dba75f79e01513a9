#pragma once
// The component table: component 0 is the base component ([Setup]), 1..n the optional
// sections in file order. Plain data.

#include <cstdint>
#include <string>

namespace kestrin {

enum class InstallMode : int16_t { kInstall = 0, kModify = 1, kExisting = 2 };

struct ComponentEntry {
  std::string name;
  int16_t selected = 0;
  int16_t medium_mode = 0;  // 0 copy, 1 stays on the medium, 2 the user decides
  // Summed in 64 bits: many 32-bit file sizes would overflow a 32-bit sum.
  int64_t program_bytes = 0;
  int64_t windows_bytes = 0;
  std::string links;         // "Icon" lines, each ending with "\n"
  std::string items;         // file lines and "$" commands, each ending with "\n"
  std::string installed;     // "", "*" (this run) or the installation date dd.mm.yyyy
  std::string log;           // "Install_kind=value\r\n" lines
  int16_t update_state = 0;  // -1, 0, 1 on the update path (the check box tag)
  // Why the component cannot be installed (its first invalid line and the rule it breaks);
  // empty when it can.
  std::string unavailable;
};

// What the update path keeps of the record's components before the newer list is read.
struct PreviousComponent {
  std::string name;
  std::string installed;
  std::string log;
  std::string items;
};

}  // namespace kestrin
