#include "proxy/proxy_options.h"

#include "common/lenient_number.h"

namespace proxy {

const char* const kProxyUsage =
    "Usage: proxy [--source HOST:PORT] [--rate N] [--tcp] [--start] [--stats] [--help]\n"
    "Receives one video stream and relays it, without decompressing it, to receivers of its\n"
    "own, which ask for it on command port 2200 as they would ask a sender.\n"
    "\n"
    "  --source HOST:PORT  the source's command port (field \"Rechner\", default\n"
    "                      localhost:2000; without \":PORT\", 2000)\n"
    "  --rate N            data rate asked of the source (field \"Datenrate\", default 300000)\n"
    "  --tcp               receive from the source over TCP instead of UDP\n"
    "  --start             press \"Start\": relay from now on\n"
    "  --stats             print every change of the relay's state as one line on stdout:\n"
    "                        state=stopped|started receivers=N upstream=on|off frames=N\n"
    "                      a port that cannot be had as error=\"...\" (and exit 1); messages\n"
    "                      go to stderr. Commands on stdin, one a line: start, stop, quit\n"
    "  --help              show this text\n"
    "\n"
    "Testing:\n"
    "  --port N            command port instead of 2200\n"
    "  --receive-port N    port for the source's stream instead of 2201\n";

std::string ParseProxyOptions(const std::vector<std::string>& args, ProxyOptions& options) {
  options = {};
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& a = args[i];
    std::string v;
    auto value = [&] {
      if (i + 1 >= args.size()) return false;
      v = args[++i];
      return true;
    };
    auto port = [&](int16_t& out) {
      const std::optional<int16_t> p = apps::NearestInt16(apps::LenientNumber(v));
      if (!p || *p < 1) return false;
      out = *p;
      return true;
    };
    if (a == "--help" || a == "-h") {
      options.help = true;
    } else if (a == "--stats") {
      options.stats = true;
    } else if (a == "--start") {
      options.start = true;
    } else if (a == "--tcp") {
      options.fields.tcp = true;
    } else if (a == "--source") {
      if (!value()) return "--source needs HOST:PORT";
      options.fields.rechner = v;
    } else if (a == "--rate") {
      if (!value()) return "--rate needs a number";
      options.fields.datenrate = v;
    } else if (a == "--port") {
      if (!value() || !port(options.command_port)) return "--port needs a port from 1 to 32767";
    } else if (a == "--receive-port") {
      if (!value() || !port(options.receive_port))
        return "--receive-port needs a port from 1 to 32767";
    } else {
      return "unknown option: " + a;
    }
  }
  return {};
}

std::string ProxyStatsLine(ProxyLogic& logic) {
  return std::string("state=") + (logic.started() ? "started" : "stopped") +
         " receivers=" + std::to_string(logic.verb().Count()) +
         " upstream=" + (logic.upstream_on() ? "on" : "off") +
         " frames=" + std::to_string(logic.frames_relayed());
}

}  // namespace proxy
