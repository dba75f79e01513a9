#pragma once
// One receiver of a serving program: the record the connection list keeps per connection.
// A connection is identified by (PeerHost, PeerPort, Typ); host names compare as exact text.
//
// Thread: the program's user-interface thread.

#include <cstdint>
#include <string>

#include "com/com_ptr.h"
#include "video/constant_rate.h"

namespace apps {

struct Verbindung {
  std::string PeerHost;  // the receiver's host as the command channel reported it
  // The address the command came from, where the stream goes (a name may point elsewhere).
  std::string PeerAddress;
  int16_t PeerPort = 0;   // the receiver's data port
  int16_t Typ = 0;        // 0 = UDP, otherwise TCP (the ConstantRate Type values)
  int16_t MenuIndex = 0;  // index of its ConstantRate instance and menu entry
  // That instance (the form's ConstantRate1(MenuIndex)), looked up once: the frame path asks
  // it several times per frame for every receiver.
  com::Ptr<video::_DConstantRate> rate;
  // Frames sent since the receiver's last NOTIFY; -1 exempts the connection from counting.
  int16_t FramesSend = 0;
  // The latest frame could not leave within the delay budget (or found no room) and was skipped.
  bool FrameSkipped = false;
  // When the receiver's line is done with every frame admitted so far, at the connection's
  // rate (steady clock, ns); 0 before the first frame.
  int64_t LineBusyUntilNs = 0;
  // A frame skipped here was the reference of the frames after it: until the next frame that
  // decodes alone, the receiver could not decode what it got.
  bool ReferenceMissing = false;
};

}  // namespace apps
