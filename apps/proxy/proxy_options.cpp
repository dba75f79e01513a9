#include "proxy/proxy_options.h"

#include "common/lenient_number.h"
#include "proxy/stream_publisher.h"

namespace proxy {

// The layout the three programs share: "Aufruf:", one sentence, "Optionen:" with the names in
// a column of 24, then the program's own sections, "Zum Testen:" last.
const char* const kProxyUsage =
    "Aufruf: proxy [--source RECHNER:PORT] [--rate N] [--tcp] [--start] [--http PORT]\n"
    "             [--publish URL] [--stats] [--help]\n"
    "Empfängt einen Videostrom und gibt ihn, ohne ihn zu dekomprimieren, an eigene\n"
    "Empfänger weiter, die auf dem Befehlsport 2200 darum bitten wie bei einem\n"
    "Sender.\n"
    "\n"
    "Optionen:\n"
    "  --source RECHNER:PORT   der Befehlsport der Quelle (Feld \"Rechner\", Vorgabe\n"
    "                          localhost:2000; ohne \":PORT\" 2000)\n"
    "  --rate N                die bei der Quelle erbetene Datenrate in Bit/s (Feld\n"
    "                          \"Datenrate\", Vorgabe 300000)\n"
    "  --tcp                   über TCP statt über UDP von der Quelle empfangen\n"
    "  --start                 \"Start\" drücken: von Anfang an weitergeben\n"
    "  --http PORT             den Strom im Browser zeigen, auf dem HTTP-Port PORT\n"
    "                          (Menü \"Optionen / Im Browser zeigen\"):\n"
    "                          http://RECHNER:PORT/ ist eine Seite mit dem Bild,\n"
    "                          /stream.mjpg das Bild allein (JPEG-Folge für Player\n"
    "                          und <img>)\n"
    "  --publish URL           den Strom an einen Medienserver geben: srt://\n"
    "                          (MPEG-TS), rtmp:// (FLV) oder rtsp://; H.264\n"
    "                          unverändert; ein Server, der fehlt, wird nach 1, 2,\n"
    "                          4 ... 30 s neu versucht\n"
    "  --stats                 jede Änderung des Zustands als Zeile auf der\n"
    "                          Standardausgabe ausgeben (siehe unten); Meldungen\n"
    "                          gehen auf die Standardfehlerausgabe\n"
    "  --help                  diesen Text zeigen\n"
    "\n"
    "Ausgabe mit --stats, eine Zeile je Änderung:\n"
    "  state=stopped|started receivers=N upstream=on|off|silent frames=N kbits=N\n"
    "    (silent: seit 3 s nichts von der Quelle; sie wird dann alle 5 s neu gefragt)\n"
    "  error=\"<Meldung>\"   ein Port, der nicht zu haben ist (Ende mit Status 1)\n"
    "\n"
    "Befehle auf der Standardeingabe mit --stats, einer je Zeile:\n"
    "  start                   \"Start\" drücken\n"
    "  stop                    \"Stop\" drücken\n"
    "  quit                    das Fenster schließen\n"
    "\n"
    "Tasten im Fenster:\n"
    "  Alt+D, Alt+O            die Menüs \"Datei\" und \"Optionen\"\n"
    "  Alt+S                   \"Start\"\n"
    "\n"
    "Zum Testen:\n"
    "  --port N                der Befehlsport statt 2200\n"
    "  --receive-port N        der Port für den Strom der Quelle statt 2201\n";

base::Result<ProxyOptions> ParseProxyOptions(const std::vector<std::string>& args) {
  ProxyOptions options;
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
      if (!value()) return base::Fail("--source braucht RECHNER:PORT");
      options.fields.rechner = v;
    } else if (a == "--rate") {
      if (!value()) return base::Fail("--rate braucht eine Zahl");
      options.fields.datenrate = v;
    } else if (a == "--http") {
      const double p = value() ? apps::LenientNumber(v) : 0;
      if (p < 1 || p > 65535 || p != double(int(p)))
        return base::Fail("--http braucht einen Port von 1 bis 65535");
      options.http_port = int(p);
    } else if (a == "--publish") {
      if (!value() || StreamPublisher::FormatOf(v).empty())
        return base::Fail("--publish braucht eine URL mit srt://, rtmp:// oder rtsp://");
      options.publish = v;
    } else if (a == "--port") {
      if (!value() || !port(options.command_port))
        return base::Fail("--port braucht einen Port von 1 bis 32767");
    } else if (a == "--receive-port") {
      if (!value() || !port(options.receive_port))
        return base::Fail("--receive-port braucht einen Port von 1 bis 32767");
    } else {
      return base::Fail("unbekannte Option: " + a);
    }
  }
  return options;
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
