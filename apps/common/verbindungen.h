#pragma once
// The connection list of a serving program (sender, proxy): one ConstantRate connection per
// receiver, each shown as an entry of the window's connections menu. It hands every chunk of
// the outgoing frame stream to all connections, drops UDP receivers that stopped
// acknowledging, reports the send-buffer levels and derives the encoder quality from them.
//
// A frame goes into each connection's buffer whole or not at all: the chunks of one frame
// (between BeginFrame and EndFrame) are gathered and handed over in one piece. A connection
// takes a frame by time, not by room alone: only when the frame's last byte can leave within
// kDelayBudgetNs at the connection's rate, counting what its line still carries, or when the
// line is free, so that the frame starts at once (a frame that alone outlasts the budget still
// gets through, at its own transmission time). Otherwise, or without room for it, the
// connection skips that frame, which steers the quality as a full buffer. The line's load is
// the larger of the bytes still buffered and what the admitted frames need at the rate: the
// pacing may let a block out in a burst, but a line of that rate carries it no faster.
// Each connection's send buffer holds a quarter second at its rate (SendBufferSize), at least
// a lowest-quality frame beside another; the fill the quality steers to 20 % is the line's
// load against the budget (or the buffer's level, if higher), so 20 % is a delay of 50 ms at
// every rate. The list holds at most ReceiverLimits receivers, per host and in all.
//
// Thread: the program's user-interface thread only; no locks.

#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <vector>

#include "base/clock.h"
#include "common/verbindung.h"
#include "common/verbindungen_form.h"
#include "video/frame_control.h"

namespace apps {

// How many receivers one host, and all together, may have.
struct ReceiverLimits {
  int32_t per_host = 16;
  int32_t total = 256;
};

// A START beyond the limits; what() is the German answer.
class ReceiverLimitError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

class Verbindungen {
 public:
  Verbindungen() = default;
  Verbindungen(const Verbindungen&) = delete;
  Verbindungen& operator=(const Verbindungen&) = delete;

  // Called once, right after construction, before any other call.
  void SetForm(VerbindungenForm* form) { form_ = form; }
  // The Changed event: after every completed Start and StopIndex.
  void SetChangedHandler(std::function<void()> handler) { changed_ = std::move(handler); }

  void SetLimits(ReceiverLimits limits) { limits_ = limits; }
  const ReceiverLimits& limits() const { return limits_; }

  // Opens a connection to a receiver, replacing one with the same host, port and type; the
  // stream goes to `address`, `host` names it. When the new control cannot start sending (a
  // TCP receiver that cannot be reached), the record, its menu entry and its control instance
  // are removed again and the control's error is rethrown; Changed is not raised for the
  // failed start. Beyond the limits it throws ReceiverLimitError and touches nothing.
  void Start(const std::string& host, const std::string& address, int16_t port, int16_t typ,
             int32_t datarate);
  // The same with the name as the address.
  void Start(const std::string& host, int16_t port, int16_t typ, int32_t datarate) {
    Start(host, host, port, typ, datarate);
  }
  // Ends the connection of `verb`; nothing for null.
  void StopObject(const Verbindung* verb);
  // Ends the connection with this MenuIndex; nothing when no record has it (a late Disconnect
  // of a connection that is already gone).
  void StopIndex(int16_t index);
  // First record with exactly this host, port and type, in list order; null if none.
  Verbindung* VerbGet(const std::string& host, int16_t port, int16_t typ);
  Verbindung* ByIndex(int16_t index);
  int32_t Count() const { return static_cast<int32_t>(records_.size()); }
  // Records in insertion order.
  const std::vector<std::unique_ptr<Verbindung>>& records() const { return records_; }

  // Acknowledgement check, once per sent frame: a UDP connection more than 50 frames past
  // its last NOTIFY is ended. A connection that skipped the frame does not count it.
  void CheckAlive();
  // One chunk of the outgoing byte stream to every connection; between BeginFrame and
  // EndFrame, a chunk of the frame being gathered.
  void Send(std::intptr_t data, int32_t size);
  // `needs_previous`: the frame decodes only after the one before it (an inter-frame codec
  // between its key frames), so a connection that skipped that one skips this one too.
  void BeginFrame(bool needs_previous = false);
  // Hands the gathered frame to every connection that can carry it within the delay budget
  // and has room for all of it.
  void EndFrame();
  // Forgets a frame whose framing failed half-way; nobody gets any of it.
  void DropFrame();
  // One frame framed by `framer` to every connection that can carry it, as EndFrame hands it
  // out; `needs_previous` as for BeginFrame. A framer's error propagates, and nobody gets any
  // of that frame.
  void SendFrame(video::_DFrameControl& framer, std::intptr_t bmph, std::intptr_t data,
                 int32_t size, bool needs_previous = false);
  // " 12%(4) 3%(7)": each send buffer's level, with the UDP counters when `quittung`.
  std::string BufferFilled(bool quittung);
  // `quality` moved by 500 towards keeping the fullest connection at 20 % (DelayFilled),
  // within 0..10000; a connection that skipped the latest frame counts as full.
  int32_t SetQuality(int32_t quality);
  // The clock the delay budget is measured on (tests give a simulated one); it outlives the
  // list.
  void SetClock(const base::Clock& clock) { clock_ = &clock; }
  // Asks whether to end the connection behind menu entry `index`, and ends it on yes.
  void Click(int16_t index);

  static constexpr int16_t kMaxUnacknowledged = 50;
  // The longest a frame may wait for its last byte to leave: a full buffer's quarter second,
  // with room to the 300 ms a live picture may lag behind.
  static constexpr int64_t kDelayBudgetNs = 250'000'000;

  // The admission rule for one connection at `now_ns`: whether a frame of `size` bytes goes
  // in when the line is busy until `busy_until_ns` and `waiting` bytes are buffered, at `rate`
  // bits/s; and, if it does, until when the line is busy with it.
  struct Admission {
    bool admitted;
    int64_t busy_until_ns;
  };
  static Admission AdmitFrame(int64_t now_ns, int64_t busy_until_ns, int64_t waiting, int64_t size,
                              int32_t rate);
  // The line's load at `now_ns` in percent of the delay budget, 0 to 100.
  static int DelayFilled(int64_t now_ns, int64_t busy_until_ns, int64_t waiting, int32_t rate);
  // A quarter second of data at `datarate` bits/s, at least kMinSendBuffer, at most the
  // control's default 500000 bytes.
  static int32_t SendBufferSize(int32_t datarate);
  // Two blocks: room beside the frame being sent for one of the lowest quality at 640x480.
  static constexpr int32_t kMinSendBuffer = 16384;
  static constexpr int32_t kMaxSendBuffer = 500000;

 private:
  std::vector<std::unique_ptr<Verbindung>>::iterator Find(int16_t index);
  int64_t Now() const;  // in ns on the clock
  // The admission and the hand-over of one framed frame.
  void FanOut(const video::SharedBytes& frame);
  void RaiseChanged() {
    if (changed_) changed_();
  }

  VerbindungenForm* form_ = nullptr;
  std::function<void()> changed_;
  std::vector<std::unique_ptr<Verbindung>> records_;
  ReceiverLimits limits_;
  const base::Clock* clock_ = &base::Clock::Steady();
  bool in_frame_ = false;
  bool needs_previous_ = false;
  std::vector<uint8_t> frame_;  // the frame being gathered
};

}  // namespace apps
