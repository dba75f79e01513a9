// The run journal as a killed run may leave it: any bytes, a torn last line. Parsing must
// never fail, and what it reads must write back to the same records.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/steps/run_journal.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  const auto records = kestrin::ParseJournal(text);
  std::string again;
  for (const auto& r : records) again += kestrin::JournalLine(r);
  if (kestrin::ParseJournal(again) != records) std::abort();
  return 0;
}
