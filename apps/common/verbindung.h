#pragma once
// One receiver of a serving program: the record the connection list keeps per connection.
// A connection is identified by (PeerHost, PeerPort, Typ); host names compare as exact text.
//
// Thread: the program's user-interface thread.

#include <cstdint>
#include <string>

namespace apps {

struct Verbindung {
  std::string PeerHost;  // the receiver's host as the command channel reported it
  // The address the command came from, where the stream goes (a name may point elsewhere).
  std::string PeerAddress;
  int16_t PeerPort = 0;   // the receiver's data port
  int16_t Typ = 0;        // 0 = UDP, otherwise TCP (the ConstantRate Type values)
  int16_t MenuIndex = 0;  // index of its ConstantRate instance and menu entry
  // Frames sent since the receiver's last NOTIFY; -1 exempts the connection from counting.
  int16_t FramesSend = 0;
  // The latest frame did not fit this connection's send buffer and was skipped.
  bool FrameSkipped = false;
};

}  // namespace apps
