#pragma once
// The command line of the relay program, and the line its --stats prints.
//
// Thread: any (plain functions).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "proxy/proxy_logic.h"

namespace proxy {

struct ProxyOptions {
  RelayFields fields;                   // --source, --rate, --tcp fill the window's fields
  bool start = false;                   // --start presses "&Start"
  bool stats = false;                   // --stats
  bool help = false;                    // --help
  int http_port = 0;                    // --http PORT checks menu_http on PORT; 0: off
  std::string publish;                  // --publish URL: srt://, rtmp:// or rtsp://
  int16_t command_port = kCommandPort;  // --port N (tests)
  int16_t receive_port = kReceivePort;  // --receive-port N (tests)
};

// Reads `args` (without the program name); or the text that says what is wrong.
base::Result<ProxyOptions> ParseProxyOptions(const std::vector<std::string>& args);

// state=started receivers=2 upstream=on frames=123 kbits=612; upstream is on, off or silent.
std::string ProxyStatsLine(ProxyLogic& logic);
// The window's status line with the same figures, in German, on two lines: "Gestartet,
// 2 Empfänger" and "Quelle: 612 kBit/s" (or "Quelle: keine Daten seit 5 s"); "Gestoppt".
std::string ProxyStatusText(ProxyLogic& logic);

extern const char* const kProxyUsage;

}  // namespace proxy
