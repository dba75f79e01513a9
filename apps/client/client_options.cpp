#include "client/client_options.h"

#include "common/lenient_number.h"

namespace client {

const char* const kClientUsage =
    "Usage: client [--connect HOST:PORT [--rate N] [--tcp]] [--stats] [--latency-log FILE]\n"
    "              [--help]\n"
    "Receives a video stream from a sender or a proxy and shows it.\n"
    "\n"
    "  --connect HOST:PORT  connect at start, as OK in the connect dialog does: PORT is the\n"
    "                       server's command port (2000 for a sender, 2200 for a proxy;\n"
    "                       without \":PORT\", 2000)\n"
    "  --rate N             data rate asked of the server, bit/s (default 400000)\n"
    "  --tcp                receive over TCP instead of UDP\n"
    "  --stats              print every change of the status line and the count of frames\n"
    "                       shown, one line each on stdout:\n"
    "                         status=\"<status line>\" frames=N stamped=N stamp_gaps=N\n"
    "                         stamp_disorder=N last_stamp=N latency_ms=N\n"
    "                       and the caption as caption=\"...\" when it changes; messages go\n"
    "                       to stderr. Commands on stdin act as the menus, one a line:\n"
    "                         start HOST:PORT RATE [tcp]   the connect dialog's OK\n"
    "                         stop                         menu \"Stop\"\n"
    "                         codec                        menu \"Codec\": prints codec=\"C:Q:K\"\n"
    "                         codec-set CODEC,Q,K          OK in the codec dialog\n"
    "                         quit                         close the window\n"
    "  --latency-log FILE   write one line per shown frame to FILE (emptied first):\n"
    "                         frame=N capture_us=T shown_us=T latency_us=D bytes=B\n"
    "                         picture=WxH\n"
    "                       frame and capture time from the test pattern's stamp (\"-\"\n"
    "                       without one), shown_us on the same wall clock after drawing,\n"
    "                       bytes as received (compressed), picture as decoded\n"
    "  --help               show this text\n"
    "\n"
    "Testing:\n"
    "  --first-port N       search the receive port from N (default 3000) over 201 ports\n"
    "  --frame-log FILE     write one line per frame shown: stamp=N (or -) and hash=H, a\n"
    "                       64-bit FNV-1a hash of the decoded picture in hex\n";

std::string ParseClientOptions(const std::vector<std::string>& args, ClientOptions& options) {
  options = {};
  std::optional<std::string> rate;
  bool tcp = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    auto value = [&](std::string& out) {
      if (i + 1 >= args.size()) return false;
      out = args[++i];
      return true;
    };
    std::string v;
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--stats") {
      options.stats = true;
    } else if (a == "--latency-log") {
      if (!value(v) || v.empty()) return "--latency-log needs a file name";
      options.latency_log = v;
    } else if (a == "--tcp") {
      tcp = true;
    } else if (a == "--connect") {
      if (!value(v)) return "--connect needs HOST:PORT";
      options.connect = ConnectFields{v, "400000", false};
    } else if (a == "--rate") {
      if (!value(v)) return "--rate needs a number";
      rate = v;
    } else if (a == "--first-port") {
      if (!value(v)) return "--first-port needs a number";
      const std::optional<int16_t> port = apps::NearestInt16(apps::LenientNumber(v));
      if (!port || *port < 1 || *port > 32767 - (kReceivePortCount - 1))
        return "--first-port must lie between 1 and " +
               std::to_string(32767 - (kReceivePortCount - 1));
      options.first_port = *port;
    } else if (a == "--frame-log") {
      if (!value(options.frame_log) || options.frame_log.empty()) return "--frame-log needs a file";
    } else {
      return "unknown option: " + a;
    }
  }
  if ((rate || tcp) && !options.connect) return "--rate and --tcp need --connect";
  if (options.connect) {
    if (rate) options.connect->datenrate = *rate;
    options.connect->tcp = tcp;
  }
  return {};
}

}  // namespace client
