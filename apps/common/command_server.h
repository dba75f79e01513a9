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

  // The answer to `txt` from `peer_name`; empty means no answer.
  std::string Handle(const std::string& peer_name, const std::string& txt);

  // "<Name> außerhalb des gültigen Bereichs: <text>", for a number that does not fit.
  static std::string RangeError(const std::string& name, const std::string& text);
  static constexpr const char* kUnknownVerb = "Unbekannter Befehl: ";

 protected:
  // A verb other than START, STOP and NOTIFY; `txt` is the command as received.
  virtual std::string OtherVerb(const CommandRequest& request, const std::string& peer_name,
                                const std::string& txt) = 0;
  Verbindungen& verb() { return verb_; }

 private:
  Verbindungen& verb_;
};

}  // namespace apps
