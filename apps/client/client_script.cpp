/*
 * Translates between text lines and the receiving window: two functions format its state for
 * stdout, and RunScriptLine carries out one command from stdin. The first word picks the command,
 * and the rest is passed on as text for MainLogic to judge.
 */
#include "client/client_script.h"

#include <sstream>

#include "client/main_window.h"

namespace client {

std::string StatsLine(const std::string& status, const ShownFrames& shown) {
  std::ostringstream out;
  // The cast gives both branches a signed type, so a missing stamp prints as -1.
  out << "status=\"" << status << "\" frames=" << shown.count() << " stamped=" << shown.stamped()
      << " stamp_gaps=" << shown.stamp_gaps() << " stamp_disorder=" << shown.stamp_disorder()
      << " last_stamp=" << (shown.last_stamp() ? static_cast<int64_t>(*shown.last_stamp()) : -1)
      << " latency_ms=" << shown.last_latency_us() / 1000;
  return out.str();
}

std::string CaptionLine(const std::string& caption) {
  return "caption=\"" + caption + "\"";
}

std::string RunScriptLine(MainWindow& window, const std::string& line, bool& quit) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  if (verb.empty()) return {};
  if (verb == "start") {
    ConnectFields fields;
    std::string transport;
    in >> fields.rechner >> fields.datenrate >> transport;
    // Words missing from the line leave their fields empty; a transport other than "tcp" means
    // UDP.
    fields.tcp = transport == "tcp";
    return window.Connect(fields) ? "started" : "start refused";
  }
  if (verb == "stop") {
    window.MenuStop();
    return "stopped";
  }
  if (verb == "codec") {
    const std::optional<CodecFields> f = window.logic().MenuCodec();
    return f ? "codec=\"" + f->codec + ":" + f->qualitaet + ":" + f->keyframes + "\""
             : "codec refused";
  }
  if (verb == "codec-set") {
    std::string rest;
    std::getline(in >> std::ws, rest);
    CodecFields f;
    const size_t c1 = rest.find(',');
    // For "A,5,30" the commas are at 1 and 3, which gives "A", "5" and "30". With one comma c2 is
    // npos, and substr then takes the rest as quality.
    const size_t c2 = c1 == std::string::npos ? c1 : rest.find(',', c1 + 1);
    f.codec = rest.substr(0, c1);
    if (c1 != std::string::npos) f.qualitaet = rest.substr(c1 + 1, c2 - c1 - 1);
    if (c2 != std::string::npos) f.keyframes = rest.substr(c2 + 1);
    return window.logic().CodecOk(f) ? "codec set" : "codec refused";
  }
  if (verb == "quit") {
    quit = true;
    return {};
  }
  return "unknown command: " + verb;
}

}  // namespace client
