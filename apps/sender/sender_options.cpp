#include "sender/sender_options.h"

#include <charconv>

namespace sender {

namespace {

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

}  // namespace

std::string ParseSenderOptions(const std::vector<std::string>& args, SenderOptions& o) {
  o = {};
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
  const int sources = o.device.has_value() + !o.avi.empty() + !o.avi_loop.empty();
  if (error.empty() && sources > 1) error = "Nur eine Quelle: --device, --avi oder --avi-loop";
  if (error.empty() && o.size && !o.device) error = "--size gilt nur mit --device";
  return error;
}

const char* const kSenderUsage =
    "Aufruf: sender [Optionen]\n"
    "Video-Sender: nimmt Bilder auf, komprimiert sie und sendet sie an jeden Empfänger,\n"
    "der auf dem Befehlsport 2000 darum bittet (START/STOP/NOTIFY/CODEC).\n"
    "\n"
    "Quelle (wie im Menü Quelle):\n"
    "  --device N         Aufnahme vom Gerät N (0-9, Reihenfolge des Menüs Quelle;\n"
    "                     das Testbild folgt den echten Kameras)\n"
    "  --avi FILE         Videodatei einmal abspielen\n"
    "  --avi-loop FILE    Videodatei endlos abspielen\n"
    "  --size BxH         Bildgröße des Geräts wie im Format-Dialog, z. B. 640x480\n"
    "                     (Testbild: 320x240, 640x480, 1280x720, 1920x1080)\n"
    "  --fps N            höchstens N Bilder pro Sekunde (PreviewRate 1000/N ms;\n"
    "                     das Testbild liefert höchstens 25)\n"
    "Komprimierung (wie im Menü Komprimierung):\n"
    "  --codec XXXX       Codec nach FourCC, z. B. MJPG, H264, msvc\n"
    "  --quality Q        Qualität 0-10000\n"
    "  --keyframe K       Abstand der Schlüsselbilder\n"
    "Sonstiges:\n"
    "  --stats            jede Änderung der Statuszeilen als eine Zeile auf stdout\n"
    "                     (StatusZeile1: ... / StatusZeile2: ...); Meldungen gehen\n"
    "                     dann nach stderr statt in Meldungsfenster\n"
    "  --port N           anderer Befehlsport statt 2000 (für Tests)\n"
    "  --help             diese Hilfe\n"
    "\n"
    "Exit-Status: 0 nach dem Schließen des Fensters, 1 wenn der Befehlsport nicht\n"
    "geöffnet werden kann oder eine Option nicht ausgeführt werden kann (auch eine\n"
    "Videodatei, die fehlt, leer oder nicht lesbar ist), 2 bei falscher Befehlszeile.\n"
    "Ohne Anzeige (DISPLAY, WAYLAND_DISPLAY) läuft der Sender auf der Plattform offscreen.\n";

}  // namespace sender
