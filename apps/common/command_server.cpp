#include "common/command_server.h"

#include <exception>

namespace apps {

std::string CommandServer::RangeError(const std::string& name, const std::string& text) {
  return name + " außerhalb des gültigen Bereichs: " + text;
}

std::string CommandServer::Handle(const std::string& peer_name, const std::string& txt) {
  const CommandRequest r = ReadCommand(txt);
  const bool start = r.verb == "START";
  if (start || r.verb == "STOP" || r.verb == "NOTIFY") {
    // A number that does not fit its width changes nothing.
    if (!r.port) return RangeError("Port", r.a1);
    if (!r.type) return RangeError("Typ", r.a2);
    if (start && !r.rate) return RangeError("Datenrate", r.a3);
  }
  if (start) {
    try {
      verb_.Start(peer_name, *r.port, *r.type, *r.rate);
    } catch (const std::exception& e) {
      return e.what();  // the receiver cannot be reached: the client shows why
    }
    return {};
  }
  if (r.verb == "STOP") {
    Verbindung* found = verb_.VerbGet(peer_name, *r.port, *r.type);
    // STOP carries no type, so it reads as UDP; with no UDP stream on that port it ends the
    // TCP stream of the same host and port, so a receiver's stop ends every stream.
    if (!found && *r.type == 0) {
      for (const auto& v : verb_.records())
        if (v->PeerHost == peer_name && v->PeerPort == *r.port && v->Typ != 0) {
          found = v.get();
          break;
        }
    }
    verb_.StopObject(found);
    return {};
  }
  if (r.verb == "NOTIFY") {
    if (Verbindung* found = verb_.VerbGet(peer_name, *r.port, *r.type)) found->FramesSend = 0;
    return {};
  }
  return OtherVerb(r, peer_name, txt);
}

}  // namespace apps
