#pragma once
// The command line of the receiving program.
//
// Thread: any (a plain function).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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

// Reads `args` (without the program name). On a mistake returns the text that says what is
// wrong, and `options` is undefined.
std::string ParseClientOptions(const std::vector<std::string>& args, ClientOptions& options);

extern const char* const kClientUsage;

}  // namespace client
