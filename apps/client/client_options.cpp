#include "client/client_options.h"

#include "common/lenient_number.h"

namespace client {

// The layout the three programs share: "Aufruf:", one sentence, "Optionen:" with the names in
// a column of 24, then the program's own sections, "Zum Testen:" last.
const char* const kClientUsage =
    "Aufruf: client [--connect RECHNER:PORT [--rate N] [--tcp]] [--stats] [--help]\n"
    "Empfängt einen Videostrom von einem Sender oder einem Proxy und zeigt ihn an.\n"
    "\n"
    "Optionen:\n"
    "  --connect RECHNER:PORT  beim Start verbinden, wie OK im Dialog \"Verbinden\":\n"
    "                          PORT ist der Befehlsport des Servers (2000 beim\n"
    "                          Sender, 2200 beim Proxy; ohne \":PORT\" 2000)\n"
    "  --rate N                die beim Server erbetene Datenrate in Bit/s\n"
    "                          (Vorgabe 400000)\n"
    "  --tcp                   über TCP statt über UDP empfangen\n"
    "  --stats                 jede Änderung der Statuszeile und die Zahl der\n"
    "                          gezeigten Bilder als Zeile auf der Standardausgabe\n"
    "                          ausgeben (siehe unten); Meldungen gehen auf die\n"
    "                          Standardfehlerausgabe\n"
    "  --help                  diesen Text zeigen\n"
    "\n"
    "Ausgabe mit --stats, eine Zeile je Änderung:\n"
    "  status=\"<Statuszeile>\" frames=N stamped=N stamp_gaps=N stamp_disorder=N\n"
    "  last_stamp=N latency_ms=N\n"
    "  caption=\"<Fenstertitel>\"   wenn sich der Titel ändert\n"
    "\n"
    "Befehle auf der Standardeingabe mit --stats, einer je Zeile, wie die Menüs:\n"
    "  start RECHNER:PORT RATE [tcp]  OK im Dialog \"Verbinden\"\n"
    "  stop                           Menü \"Stop\"\n"
    "  codec                          Menü \"Codec\": gibt codec=\"C:Q:K\" aus\n"
    "  codec-set CODEC,Q,K            OK im Dialog \"Codec\"\n"
    "  quit                           das Fenster schließen\n"
    "\n"
    "Tasten im Fenster:\n"
    "  Alt+S, Alt+T, Alt+C     die Menüs \"Start\", \"Stop\" und \"Codec\"\n"
    "  Alt+A                   das Menü \"Ansicht\": Bild an Fenster anpassen, Vollbild\n"
    "  F11                     Vollbild ein und aus\n"
    "  Strg+Q                  beenden\n"
    "\n"
    "Zum Testen:\n"
    "  --first-port N          den Empfangsport ab N suchen (Vorgabe 3000), über\n"
    "                          201 Ports\n"
    "  --frame-log DATEI       je gezeigtem Bild eine Zeile in DATEI: stamp=N (oder\n"
    "                          -) und hash=H, der 64-Bit-FNV-1a-Hash des\n"
    "                          dekodierten Bildes, hex\n"
    "  --latency-log DATEI     je gezeigtem Bild eine Zeile in DATEI (zuerst\n"
    "                          geleert): frame=N capture_us=T shown_us=T\n"
    "                          latency_us=D bytes=B picture=BxH; Bildnummer und\n"
    "                          Aufnahmezeit aus dem Stempel des Testbilds (\"-\"\n"
    "                          ohne Stempel), shown_us nach dem Zeichnen auf\n"
    "                          derselben Uhr, bytes wie empfangen (komprimiert),\n"
    "                          picture wie dekodiert\n";

base::Result<ClientOptions> ParseClientOptions(const std::vector<std::string>& args) {
  ClientOptions options;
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
      if (!value(v) || v.empty()) return base::Fail("--latency-log braucht einen Dateinamen");
      options.latency_log = v;
    } else if (a == "--tcp") {
      tcp = true;
    } else if (a == "--connect") {
      if (!value(v)) return base::Fail("--connect braucht RECHNER:PORT");
      options.connect = ConnectFields{v, "400000", false};
    } else if (a == "--rate") {
      if (!value(v)) return base::Fail("--rate braucht eine Zahl");
      rate = v;
    } else if (a == "--first-port") {
      if (!value(v)) return base::Fail("--first-port braucht eine Zahl");
      const std::optional<int16_t> port = apps::NearestInt16(apps::LenientNumber(v));
      if (!port || *port < 1 || *port > 32767 - (kReceivePortCount - 1))
        return base::Fail("--first-port muss zwischen 1 und " +
                          std::to_string(32767 - (kReceivePortCount - 1)) + " liegen");
      options.first_port = *port;
    } else if (a == "--frame-log") {
      if (!value(options.frame_log) || options.frame_log.empty())
        return base::Fail("--frame-log braucht eine Datei");
    } else {
      return base::Fail("unbekannte Option: " + a);
    }
  }
  if ((rate || tcp) && !options.connect) return base::Fail("--rate und --tcp brauchen --connect");
  if (options.connect) {
    if (rate) options.connect->datenrate = *rate;
    options.connect->tcp = tcp;
  }
  return options;
}

}  // namespace client
