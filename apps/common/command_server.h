#pragma once
// The serving side of the command protocol, shared by the sender and the proxy: reads a
// command and handles START, STOP and NOTIFY on the program's connection list. Every other
// verb goes to the program's own OtherVerb.
//
// Thread: the program's user-interface thread (where OnCommand arrives).

#include <string>

#include "common/command_request.h"
#include "common/verbindungen.h"

namespace apps {

class CommandServer {
 public:
  explicit CommandServer(Verbindungen& verb) : verb_(verb) {}
  virtual ~CommandServer() = default;

  // The answer to `txt` from `peer_name` at `peer_address` (dotted; where a stream goes,
  // the name when empty); empty means no answer. STOP and NOTIFY find a connection by the
  // name, else by the address (a name that came late for the START).
  std::string Handle(const std::string& peer_name, const std::string& txt,
                     const std::string& peer_address = "");

  // "<Name> außerhalb des gültigen Bereichs: <text>", for a number that does not fit.
  static std::string RangeError(const std::string& name, const std::string& text);
  static constexpr const char* kUnknownVerb = "Unbekannter Befehl: ";

 protected:
  // A verb other than START, STOP and NOTIFY; `txt` is the command as received.
  virtual std::string OtherVerb(const CommandRequest& request, const std::string& peer_name,
                                const std::string& txt) = 0;
  Verbindungen& verb() { return verb_; }

 private:
  // By name first, then by address; `typ` -1 stands for any stream type but UDP.
  Verbindung* Find(const std::string& name, const std::string& address, int16_t port, int typ);

  Verbindungen& verb_;
};

}  // namespace apps
