// Fuzz target for the registry's two parsers of outside text: hive files and .reg scripts.
// Besides not crashing, whatever either accepts must survive a write and a re-read unchanged,
// so a hive the registry itself wrote can always be read back.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "registry/reg_script.h"
#include "registry/registry.h"

namespace {

void CheckRoundTrip(const reg::KeyNode& root) {
  std::string text = reg::WriteHive(root);
  reg::KeyNode again = reg::ParseHive(text, "rewritten");
  if (!(again == root) || reg::WriteHive(again) != text) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view text(reinterpret_cast<const char*>(data), size);
  try {
    CheckRoundTrip(reg::ParseHive(text, "fuzz"));
  } catch (const reg::RegistryError&) {
    // Refusing bad input is the parser's right answer; only crashes are findings.
  }
  try {
    // The parsing half of Registry::ImportRegText, applied to in-memory hives.
    std::vector<reg::RegEdit> edits = reg::ParseRegText(text, "fuzz");
    reg::KeyNode local_machine, current_user;
    reg::ApplyRegEdits(edits, local_machine, current_user);
    CheckRoundTrip(local_machine);
    CheckRoundTrip(current_user);
  } catch (const reg::RegistryError&) {
    // Refusing bad input is the parser's right answer; only crashes are findings.
  }
  return 0;
}
