// Fuzz target for what maintenance reads back from an installation record: the install log
// (split into keys and values before each entry is undone), shortcut lines, the "Installed="
// day and the file dates the update state compares. Besides not crashing: keys never hold
// "=", values and link parts come trimmed, and names for the shell hold no double quote.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/list/file_line.h"
#include "installer/steps/install_log.h"
#include "installer/steps/program_folder.h"
#include "installer/steps/setup_list.h"
#include "installer/steps/update_check.h"

namespace {

void Check(bool condition) {
  if (!condition) std::abort();
}

bool Trimmed(std::string_view text) {
  return kestrin::TrimBlanks(text).size() == text.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);

  const auto entries = kestrin::ParseLog(text);
  Check(entries.size() <= kestrin::SplitLines(text).size());
  for (const auto& entry : entries) {
    Check(entry.key.find('=') == std::string::npos);
    Check(Trimmed(entry.value));
  }

  for (const std::string& line : kestrin::SplitLines(text)) {
    const kestrin::LinkLine link = kestrin::SplitLinkLine(line);
    Check(link.file.find(',') == std::string::npos);
    Check(link.arguments.find(',') == std::string::npos);
    Check(Trimmed(link.file) && Trimmed(link.arguments) && Trimmed(link.caption));
    const std::string name = kestrin::ShellName(link.caption);
    Check(name.size() == link.caption.size() && name.find('"') == std::string::npos);

    if (const auto day = kestrin::ParseInstalledDay(line)) {
      const auto [year, month, d] = *day;
      Check(year > 0 && month > 0 && d > 0);
    }
  }
  kestrin::LatestItemDate(text);
  return 0;
}
