#pragma once
// The Command control: short text commands and their answers, one TCP connection each.
// Setting ListenPort starts listening; each command that arrives is raised as OnCommand, and
// whatever the handler leaves in Answer goes back (empty means success). SendCommand sends
// one command to another control and blocks its caller until the answer or the close arrives.
// Texts are UTF-8 here and Windows-1252 on the wire. Failures throw com::ControlError 1601
// and 1602.
//
// Thread: every member on the thread that created the control. OnCommand is raised on that
// thread too; the listener thread waits until the handler has returned.

#include <cstdint>
#include <string>

#include "com/dispatch.h"

namespace video {

struct _DCommand : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{D0D803F8-9606-4FCC-9163-142B1E8E6770}");

  virtual std::string Answer() = 0;  // 1
  virtual void SetAnswer(const std::string& value) = 0;
  virtual int16_t ListenPort() = 0;  // 2
  virtual void SetListenPort(int16_t value) = 0;
  virtual std::string MyIP() = 0;  // 3
  virtual std::string SendCommand(const std::string& host, int16_t port,
                                  const std::string& txt) = 0;  // 4
  virtual std::string DNS(const std::string& parameter) = 0;    // 5
  // While OnCommand is handled: the dotted IPv4 address the command came from (the peer
  // name is for people; streams go to this address). "" at any other time.
  virtual std::string PeerAddress() = 0;  // 6
  virtual void AboutBox() = 0;            // -552

  // Beside the dispatch members, for the programs that serve commands: how many connections
  // one host may hold open before they have sent their command (an IPv6 host by its /64) once
  // half the listener's slots are busy. One more is closed at once, so idle connections from
  // one host never fill the slots of the others. Values below 1 keep the default (4).
  virtual void SetMaxConnectionsPerHost(int32_t count) {}

 protected:
  ~_DCommand() = default;
};

struct _DCommandEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{986C02C3-EDC4-4468-BFB8-AB216AD200C2}");

  virtual void OnCommand(const std::string& peer_name, const std::string& txt) {}  // 1

 protected:
  ~_DCommandEvents() = default;
};

}  // namespace video
