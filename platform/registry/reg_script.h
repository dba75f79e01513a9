#pragma once
// Registry scripts (.reg files, "REGEDIT4" or "Windows Registry Editor Version 5.00"): parsed
// into a list of edits without touching any hive, so a script is checked whole before anything
// is written, and so a fuzzer can call the parser.
//
// Plain functions; any thread.

#include <string>
#include <string_view>
#include <vector>

#include "registry/registry.h"

namespace reg {

struct RegEdit {
  enum class Kind { kCreateKey, kDeleteKey, kSetValue, kDeleteValue };
  Kind kind = Kind::kCreateKey;
  // kLocalMachine or kCurrentUser: HKEY_CLASSES_ROOT keys arrive as Software\Classes\... of
  // HKEY_LOCAL_MACHINE.
  Hive hive = Hive::kLocalMachine;
  std::string key;   // below the hive root, parts joined by "\"
  std::string name;  // kSetValue, kDeleteValue; "" is the default value
  Value value;       // kSetValue
  int line = 0;

  bool operator==(const RegEdit&) const = default;
};

// Throws RegistryError("<source>:<line>: <what>"), or "line <n>: <what>" when source_name is
// empty.
std::vector<RegEdit> ParseRegText(std::string_view text, std::string_view source_name);

// Applies parsed edits to the roots of the two hive files, in order.
void ApplyRegEdits(const std::vector<RegEdit>& edits, KeyNode& local_machine,
                   KeyNode& current_user);

}  // namespace reg
