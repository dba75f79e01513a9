#include "proxy/proxy_options.h"

#include "common/lenient_number.h"

namespace proxy {

const char* const kProxyUsage =
    "Usage: proxy [--source HOST:PORT] [--rate N] [--tcp] [--start] [--http PORT] [--stats]\n"
    "             [--help]\n"
    "Receives one video stream and relays it, without decompressing it, to receivers of its\n"
    "own, which ask for it on command port 2200 as they would ask a sender.\n"
    "\n"
    "  --source HOST:PORT  the source's command port (field \"Rechner\", default\n"
    "                      localhost:2000; without \":PORT\", 2000)\n"
    "  --rate N            data rate asked of the source (field \"Datenrate\", default 300000)\n"
    "  --tcp               receive from the source over TCP instead of UDP\n"
    "  --start             press \"Start\": relay from now on\n"
    "  --http PORT         show the stream to browsers on HTTP port PORT (menu \"Optionen /\n"
    "                      Im Browser zeigen\"): http://HOST:PORT/ is a page with the\n"
    "                      picture, http://HOST:PORT/stream.mjpg the picture alone\n"
    "                      (multipart JPEG, for players and <img>)\n"
    "  --stats             print every change of the relay's state as one line on stdout:\n"
    "                        state=stopped|started receivers=N upstream=on|off|silent\n"
    "                        frames=N kbits=N (silent: no bytes from the source for 3 s;\n"
    "                        it is then asked again every 5 s)\n"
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
    } else if (a == "--http") {
      const double p = value() ? apps::LenientNumber(v) : 0;
      if (p < 1 || p > 65535 || p != double(int(p))) return "--http needs a port from 1 to 65535";
      options.http_port = int(p);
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

namespace {

const char* UpstreamWord(UpstreamState state) {
  switch (state) {
    case UpstreamState::kOff:
      return "off";
    case UpstreamState::kOn:
      return "on";
    case UpstreamState::kSilent:
      return "silent";
  }
  return "";
}

}  // namespace

std::string ProxyStatsLine(ProxyLogic& logic) {
  return std::string("state=") + (logic.started() ? "started" : "stopped") +
         " receivers=" + std::to_string(logic.verb().Count()) +
         " upstream=" + UpstreamWord(logic.upstream()) +
         " frames=" + std::to_string(logic.frames_relayed()) +
         " kbits=" + std::to_string(logic.upstream_kbits());
}

std::string ProxyStatusText(ProxyLogic& logic) {
  if (!logic.started()) return "Gestoppt";
  std::string text = "Gestartet, " + std::to_string(logic.verb().Count()) + " Empfänger";
  switch (logic.upstream()) {
    case UpstreamState::kOff:
      break;
    case UpstreamState::kOn:
      text += "\nQuelle: " + std::to_string(logic.upstream_kbits()) + " kBit/s";
      break;
    case UpstreamState::kSilent:
      text +=
          "\nQuelle: keine Daten seit " + std::to_string(logic.upstream_silent_seconds()) + " s";
      break;
  }
  return text;
}

}  // namespace proxy
