#include "sender/sender_options.h"

#include <charconv>

namespace sender {

namespace {

// The whole text must be one decimal number within low and high, both included. "12x" stops before
// the end, "" and "+5" do not parse, and a number too large for int sets r.ec, so all of them give
// nullopt.
std::optional<int> WholeNumber(const std::string& text, int low, int high) {
  int value = 0;
  const auto r = std::from_chars(text.data(), text.data() + text.size(), value);
  if (r.ec != std::errc() || r.ptr != text.data() + text.size() || value < low || value > high)
    return std::nullopt;
  return value;
}

// "640x480" as width and height.
std::optional<std::pair<int, int>> PictureSize(const std::string& text) {
  const auto x = text.find('x');
  if (x == std::string::npos) return std::nullopt;
  const auto w = WholeNumber(text.substr(0, x), 1, 16384);
  const auto h = WholeNumber(text.substr(x + 1), 1, 16384);
  if (!w || !h) return std::nullopt;
  return std::pair{*w, *h};
}

// What the options say together: one source at most, and what only a device can do.
base::Result<void> CheckCombination(const SenderOptions& o) {
  const int sources = o.device.has_value() + !o.avi.empty() + !o.avi_loop.empty() + !o.url.empty();
  if (sources > 1) return base::Fail("Nur eine Quelle: --device, --avi, --avi-loop oder --url");
  // The capture control records what its device captures.
  if (!o.record.empty() && !o.device) return base::Fail("--record gilt nur mit --device");
  if (o.size && !o.device) return base::Fail("--size gilt nur mit --device");
  return {};
}

}  // namespace

base::Result<SenderOptions> ParseSenderOptions(const std::vector<std::string>& args) {
  SenderOptions o;
  std::string error;
  for (std::size_t i = 0; i < args.size() && error.empty(); ++i) {
    const std::string& a = args[i];
    auto value = [&]() -> std::optional<std::string> {
      if (i + 1 >= args.size()) {
        error = a + " erwartet einen Wert";
        return std::nullopt;
      }
      return args[++i];
    };
    auto number = [&](int low, int high) -> std::optional<int> {
      auto v = value();
      if (!v) return std::nullopt;
      auto n = WholeNumber(*v, low, high);
      if (!n) error = "Ungültiger Wert für " + a + ": " + *v;
      return n;
    };
    if (a == "--help" || a == "-h") {
      o.help = true;
    } else if (a == "--stats") {
      o.stats = true;
    } else if (a == "--device") {
      o.device = number(0, 9);
    } else if (a == "--avi") {
      if (auto v = value()) o.avi = *v;
    } else if (a == "--avi-loop") {
      if (auto v = value()) o.avi_loop = *v;
    } else if (a == "--url") {
      if (auto v = value()) o.url = *v;
    } else if (a == "--record") {
      if (auto v = value()) o.record = *v;
    } else if (a == "--codec") {
      if (auto v = value()) o.codec = *v;
      if (error.empty() && o.codec.size() != 4)
        error = "--codec erwartet einen Code aus vier Zeichen: " + o.codec;
    } else if (a == "--quality") {
      if (auto n = number(0, 10000)) o.quality = static_cast<int16_t>(*n);
    } else if (a == "--keyframe") {
      if (auto n = number(0, 32767)) o.keyframe = static_cast<int16_t>(*n);
    } else if (a == "--size") {
      if (auto v = value()) {
        o.size = PictureSize(*v);
        if (!o.size) error = "--size erwartet BREITExHÖHE, z. B. 640x480: " + *v;
      }
    } else if (a == "--fps") {
      o.fps = number(1, 1000);
    } else if (a == "--port") {
      if (auto n = number(1, 32767)) o.port = static_cast<int16_t>(*n);
    } else {
      error = "Unbekannte Option: " + a;
    }
  }
  if (!error.empty()) return base::Fail(error);
  if (base::Result<void> checked = CheckCombination(o); !checked) return checked.error();
  return o;
}

// The layout the three programs share: "Aufruf:", one sentence, "Optionen:" with the names in
// one column, then the output, the commands on stdin, the keys and the test options.
const char* const kSenderUsage =
    "Aufruf: sender [--device N | --avi DATEI | --avi-loop DATEI | --url URL]\n"
    "              [--size BxH] [--record DATEI] [--fps N] [--codec XXXX]\n"
    "              [--quality Q] [--keyframe K] [--stats] [--help]\n"
    "Nimmt Bilder auf, komprimiert sie und sendet sie an jeden Empfänger, der auf dem\n"
    "Befehlsport 2000 darum bittet (START, STOP, NOTIFY, CODEC).\n"
    "\n"
    "Optionen:\n"
    "  --device N              vom Gerät N aufnehmen, wie im Menü \"Quelle\" (0-9, in\n"
    "                          dessen Reihenfolge; das Testbild folgt den Kameras)\n"
    "  --avi DATEI             eine Videodatei einmal abspielen (\"Avi-Datei\")\n"
    "  --avi-loop DATEI        eine Videodatei endlos abspielen\n"
    "  --url URL               einen Netzwerkstrom abspielen (rtsp://, rtmp://,\n"
    "                          srt://, http://), \"Netzwerkstrom (URL)...\"; reißt\n"
    "                          er ab, wird er neu geöffnet\n"
    "  --size BxH              Bildgröße des Geräts wie im Format-Dialog, z. B.\n"
    "                          640x480 (Testbild: 320x240, 640x480, 1280x720,\n"
    "                          1920x1080)\n"
    "  --record DATEI          die Aufnahme des Geräts als Sequenz mitschneiden, wie\n"
    "                          \"Speichern als AVI / Sequenz\"; .mkv und .mp4\n"
    "                          ergeben Matroska und MP4, jeder andere Name AVI\n"
    "  --fps N                 höchstens N Bilder pro Sekunde (PreviewRate 1000/N ms;\n"
    "                          das Testbild liefert höchstens 25)\n"
    "  --codec XXXX            Codec nach FourCC, wie im Menü \"Komprimierung\":\n"
    "                          MJPG, H264, VP80, VP90, FMP4, HFYU, FFV1, msvc, cvid\n"
    "  --quality Q             Qualität 0-10000\n"
    "  --keyframe K            Abstand der Schlüsselbilder\n"
    "  --stats                 jede Änderung der Statuszeilen als Zeile auf der\n"
    "                          Standardausgabe ausgeben (siehe unten); Meldungen\n"
    "                          gehen auf die Standardfehlerausgabe, Befehle kommen\n"
    "                          von der Standardeingabe\n"
    "  --help                  diesen Text zeigen\n"
    "\n"
    "Ausgabe mit --stats, eine Zeile je Änderung:\n"
    "  StatusZeile1: <Bildrate>\n"
    "  StatusZeile2: <Format, Codec, Kompression, Puffer>\n"
    "\n"
    "Befehle auf der Standardeingabe mit --stats, einer je Zeile, wie die Menüs:\n"
    "  device N | device off          Gerät N aufnehmen, Aufnahme beenden\n"
    "  film DATEI | film-loop DATEI   Videodatei abspielen (einmal, endlos)\n"
    "  url URL                        Netzwerkstrom abspielen\n"
    "  film-stop                      Abspielen beenden (Esc)\n"
    "  codec                          gibt codec=\"C:Q:K\" aus\n"
    "  codec-set CODEC,Q,K            Codec ändern (misslingt es, läuft der alte\n"
    "                                 weiter)\n"
    "  preset N                       Voreinstellung N (1 = F3, 2 = F4)\n"
    "  nocodec                        \"keine Komprimierung\"\n"
    "  ack on|off                     \"bei UDP Quittungen erforderlich\"\n"
    "  quality on|off                 \"Qualität je nach Pufferstand setzen\"\n"
    "  record DATEI | record-stop     Sequenz mitschneiden (AVI, .mkv, .mp4), beenden\n"
    "  snapshot DATEI                 einzelnes Bild als AVI speichern\n"
    "  quit                           das Fenster schließen\n"
    "\n"
    "Tasten im Fenster:\n"
    "  Alt+D, Alt+B, Alt+Q, Alt+K, Alt+A, Alt+O, Alt+V   die Menüs\n"
    "  F2, F3, F4, F5          Codec-Auswahl, Voreinstellungen, keine Komprimierung\n"
    "  F6, F7                  Avi-Datei, Avi-Datei (endlos)\n"
    "  Esc                     Abspielen beenden\n"
    "\n"
    "Exit-Status: 0 nach dem Schließen des Fensters, 1 wenn der Befehlsport nicht\n"
    "geöffnet oder eine Option nicht ausgeführt werden kann, 2 bei falscher\n"
    "Befehlszeile. Ohne Anzeige (DISPLAY, WAYLAND_DISPLAY) läuft der Sender auf der\n"
    "Plattform offscreen.\n"
    "\n"
    "Zum Testen:\n"
    "  --port N                Befehlsport N statt 2000\n";

}  // namespace sender
