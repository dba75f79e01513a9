#pragma once
// The command line of the receiving program.
//
// Thread: any (a plain function).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "client/main_logic.h"

namespace client {

struct ClientOptions {
  std::optional<ConnectFields> connect;    // --connect host:port [--rate N] [--tcp]
  bool stats = false;                      // --stats
  std::string latency_log;                 // --latency-log FILE: one line per shown frame
  bool help = false;                       // --help
  int16_t first_port = kFirstReceivePort;  // --first-port N (tests)
  std::string frame_log;                   // --frame-log FILE (tests): one line per shown frame
};

// Reads `args` (without the program name); or the text that says what is wrong.
base::Result<ClientOptions> ParseClientOptions(const std::vector<std::string>& args);

extern const char* const kClientUsage;

}  // namespace client
