#include "sender/sender_script.h"

#include <iterator>
#include <optional>
#include <sstream>

#include "common/lenient_number.h"

namespace sender {

namespace {

// "ok" or "refused: <reason>", for an answer that is empty when all went well.
std::string Outcome(const std::string& problem, const char* ok) {
  return problem.empty() ? std::string(ok) : "refused: " + problem;
}
std::string Outcome(const base::Result<void>& done, const char* ok) {
  return Outcome(base::MessageOf(done), ok);
}

// Sets a toggle entry to `on`, choosing it only when it differs.
std::string Toggle(const std::string& word, bool now, void (SenderLogic::*flip)(),
                   SenderLogic& logic, const char* name) {
  if (word != "on" && word != "off") return std::string("usage: ") + name + " on|off";
  if ((word == "on") != now) (logic.*flip)();
  return std::string(name) + " " + word;
}

// The verbs that choose or stop the source; nothing for any other verb.
std::optional<std::string> SourceVerb(SenderLogic& logic, const std::string& verb,
                                      const std::string& rest) {
  if (verb == "device") {
    if (rest == "off") {
      for (const auto& [index, entry] : logic.menus().devices)
        if (entry.checked) logic.MenuDevice(index);
      return "capture off";
    }
    SenderOptions o;
    o.device = static_cast<int>(apps::LenientNumber(rest));
    return Outcome(logic.ApplyOptions(o), "capture on");
  }
  if (verb == "film" || verb == "film-loop") {
    SenderOptions o;
    (verb == "film" ? o.avi : o.avi_loop) = rest;
    if (rest.empty()) return "usage: " + verb + " FILE";
    return Outcome(logic.ApplyOptions(o), "playing");
  }
  if (verb == "url") {
    if (rest.empty()) return "usage: url URL";
    SenderOptions o;
    o.url = rest;
    return Outcome(logic.ApplyOptions(o), "playing");
  }
  if (verb == "film-stop") {
    logic.StopAvi();
    return "film stopped";
  }
  return std::nullopt;
}

// The verbs of the encoder and the send options; nothing for any other verb.
std::optional<std::string> CodecVerb(SenderLogic& logic, const std::string& verb,
                                     const std::string& rest) {
  if (verb == "codec") {
    const std::string answer = logic.OnCommand("stdin", "CODEC");
    return "codec=\"" + answer.substr(answer.find('=') + 1) + "\"";
  }
  if (verb == "codec-set") return Outcome(logic.OnCommand("stdin", "CODEC " + rest), "codec set");
  if (verb == "preset") {
    const int n = static_cast<int>(apps::LenientNumber(rest));
    if (n < 1 || n > static_cast<int>(std::size(kCodecPresets))) return "usage: preset 1|2";
    const CodecPreset& preset = kCodecPresets[n - 1];
    return Outcome(logic.encoder_change().Apply({preset.codec, preset.quality, preset.key_frame}),
                   "codec set");
  }
  if (verb == "nocodec") {
    logic.MenuNoCodec();
    return "codec set";
  }
  if (verb == "ack")
    return Toggle(rest, logic.menus().quittung_checked, &SenderLogic::MenuQuittung, logic, "ack");
  if (verb == "quality")
    return Toggle(rest, logic.menus().qualitaet_checked, &SenderLogic::MenuQualitaet, logic,
                  "quality");
  return std::nullopt;
}

}  // namespace

std::string RunScriptLine(SenderLogic& logic, const std::string& line, bool& quit) {
  std::istringstream in(line);
  std::string verb;
  in >> verb;
  std::string rest;
  std::getline(in >> std::ws, rest);
  if (verb.empty()) return {};
  if (std::optional<std::string> out = SourceVerb(logic, verb, rest)) return *out;
  if (std::optional<std::string> out = CodecVerb(logic, verb, rest)) return *out;
  if (verb == "record") {
    if (rest.empty()) return "usage: record FILE";
    return Outcome(logic.Recording(rest), "recording");
  }
  if (verb == "record-stop") return Outcome(logic.Recording({}), "recording stopped");
  if (verb == "snapshot") {
    if (rest.empty()) return "usage: snapshot FILE";
    return Outcome(logic.SingleFrame(rest), "saved");
  }
  if (verb == "quit") {
    quit = true;
    return {};
  }
  return "unknown command: " + verb;
}

}  // namespace sender
