#pragma once
// The ConstantRate control: a byte stream at a fixed data rate over UDP or TCP. A control
// either sends or receives.
//
// Sending: Send copies the bytes into the control's ring buffer (false when they do not fit);
// a timer thread lets them out one block of BlockSize bytes per tick, so the stream runs at
// DataRate bits per second. A send that fails stops sending and raises Disconnect.
// Receiving: a worker thread reads the network into the ring buffer and raises Receive. The
// buffered bytes are the two pieces data1/size1 and data2/size2 (the second after the ring's
// wrap); they stay buffered until the program calls Taken with the number of bytes it used,
// and unused bytes are offered again with the next Receive. A full buffer raises Overflow and
// pauses reading until the program takes bytes.
//
// Thread: every member and every event on the thread that created the control. Receive and
// Overflow come from the worker, which waits until the handler has returned; Disconnect comes
// from a sending tick, which does not wait. Failures throw com::ControlError 1401 to 1405.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "com/dispatch.h"
#include "video/shared_bytes.h"

namespace video {

// A hold on the starts of every sending ConstantRate control of the process (HoldAllStarts).
struct StartHold {
  virtual ~StartHold() = default;
};

struct _DConstantRate : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{D4D34555-9B69-4FC8-849F-E02E65804590}");

  virtual int32_t BufferSize() = 0;  // 1
  virtual void SetBufferSize(int32_t value) = 0;
  virtual int32_t DataRate() = 0;  // 2
  virtual void SetDataRate(int32_t value) = 0;
  virtual int32_t BlockSize() = 0;  // 3
  virtual void SetBlockSize(int32_t value) = 0;
  virtual bool Sending() = 0;  // 4
  virtual void SetSending(bool value) = 0;
  virtual std::string Host() = 0;  // 5
  virtual void SetHost(const std::string& value) = 0;
  virtual int16_t Port() = 0;  // 6
  virtual void SetPort(int16_t value) = 0;
  virtual bool Receiving() = 0;  // 7
  virtual void SetReceiving(bool value) = 0;
  virtual int16_t Type() = 0;  // 8, UdpTcp
  virtual void SetType(int16_t value) = 0;
  virtual int16_t BufferFilled() = 0;                       // 9
  virtual std::string PeerName() = 0;                       // 10
  virtual bool Send(std::intptr_t data, int32_t size) = 0;  // 11
  // Forgets the first `size` buffered bytes: call it with the bytes used (FrameControl's
  // Receive returns that count). More than is buffered changes nothing.
  virtual void Taken(int32_t size) = 0;  // 12
  virtual std::intptr_t data1() = 0;     // 13
  virtual std::intptr_t data2() = 0;     // 14
  virtual int32_t size1() = 0;           // 15
  virtual int32_t size2() = 0;           // 16
  virtual void MessageBox(const std::string& txt, int16_t flag,
                          const std::string& caption) = 0;  // 17
  virtual void ClearBuffer() = 0;                           // 18
  virtual void AboutBox() = 0;                              // -552

  // Beside the dispatch members, for programs in this process that serve one stream to many
  // connections. SendShared queues `bytes` by reference, behind everything queued before;
  // false, queuing nothing, when BufferSize has no room for them beside what waits. The
  // bytes must not change any more. A control without a shared queue copies them (Send).
  virtual bool SendShared(const SharedBytes& bytes) {
    return !bytes || Send(reinterpret_cast<std::intptr_t>(bytes->data()),
                          static_cast<int32_t>(bytes->size()));
  }
  // The bytes waiting to be sent, copied or shared.
  virtual int64_t Queued() { return int64_t{size1()} + size2(); }
  // A process-wide switch, reached through any control because a program sees the library
  // only through its controls: while the hold lives (holds count, over every sending control
  // of the process), bytes queued for an idle connection start it only when the last hold
  // ends, so one frame handed to many connections starts them all together. Null from a
  // control without pacing. End it on the thread that made it, after a short while.
  virtual std::unique_ptr<StartHold> HoldAllStarts() { return nullptr; }

 protected:
  ~_DConstantRate() = default;
};

struct _DConstantRateEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{0CF825BA-7522-4A15-8845-EBE8A0F670C7}");

  // `data`/`size`: the bytes that just arrived; they and any not yet taken are in
  // data1/size1 and data2/size2 until Taken. Valid only during the event.
  virtual void Receive(std::intptr_t data, int32_t size) {}  // 1
  // Overflow and Disconnect carry no arguments, so a handler that needs details has to query the
  // control.
  virtual void Overflow() {}                                 // 2
  virtual void Disconnect() {}                               // 3

 protected:
  ~_DConstantRateEvents() = default;
};

}  // namespace video
