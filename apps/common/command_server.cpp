#include "common/command_server.h"

#include <exception>

namespace apps {

std::string CommandServer::RangeError(const std::string& name, const std::string& text) {
  return name + " außerhalb des gültigen Bereichs: " + text;
}

Verbindung* CommandServer::Find(const std::string& name, const std::string& address, int16_t port,
                                int typ) {
  auto match = [&](const Verbindung& v) {
    return v.PeerPort == port && (typ < 0 ? v.Typ != 0 : v.Typ == typ);
  };
  for (const auto& v : verb_.records())
    if (v->PeerHost == name && match(*v)) return v.get();
  for (const auto& v : verb_.records())
    if (v->PeerAddress == address && match(*v)) return v.get();
  return nullptr;
}

std::string CommandServer::Handle(const std::string& peer_name, const std::string& txt,
                                  const std::string& peer_address) {
  const std::string& address = peer_address.empty() ? peer_name : peer_address;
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
      verb_.Start(peer_name, address, *r.port, *r.type, *r.rate);
    } catch (const std::exception& e) {
      return e.what();  // the receiver cannot be reached: the client shows why
    }
    return {};
  }
  if (r.verb == "STOP") {
    // STOP carries no type, so it reads as UDP; with no UDP stream on that port it ends the
    // TCP stream of the same host and port, so a receiver's stop ends every stream.
    Verbindung* found = Find(peer_name, address, *r.port, *r.type);
    if (!found && *r.type == 0) found = Find(peer_name, address, *r.port, -1);
    verb_.StopObject(found);
    return {};
  }
  if (r.verb == "NOTIFY") {
    if (Verbindung* found = Find(peer_name, address, *r.port, *r.type)) found->FramesSend = 0;
    return {};
  }
  return OtherVerb(r, peer_name, txt);
}

}  // namespace apps
