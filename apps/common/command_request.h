#pragma once
// The server side's reading of one command text: a verb up to the first blank, then up to
// three comma-separated arguments, always read the same way whatever the verb. Missing or
// non-numeric arguments read as 0; a number outside its width is flagged, not cut.
//
// Thread: any (a plain function). Outside input: this is what the fuzzer calls.

#include <cstdint>
#include <optional>
#include <string>

namespace apps {

struct CommandRequest {
  std::string verb;
  std::string a1, a2, a3;  // the argument texts as received
  // a1, a2 and a3 read as numbers; empty when outside the 16-bit (port, type) or 32-bit
  // (rate) range.
  std::optional<int16_t> port;
  std::optional<int16_t> type;
  std::optional<int32_t> rate;
  // a3 for the members that take it as a 16-bit number (the key-frame interval).
  std::optional<int16_t> a3_short;
};

CommandRequest ReadCommand(std::string text);

}  // namespace apps
