#pragma once
// Where a sending engine's ticks put their bytes: one write at a time that never waits, and
// what a stream peer has shown it took. CIpSocket is the real one; tests of the pacing hand
// the engine a fake that records the writes, so no socket is needed to see what left when.
//
// Thread: the sending engine's ticks (the timer's thread).

#include <cstdint>

namespace video {

class PacketSink {
 public:
  virtual ~PacketSink() = default;

  // One write of `size` bytes without waiting: the bytes taken (0 when the way is full for
  // now), or -1 when the connection has failed.
  virtual int Put(const uint8_t* data, uint32_t size) = 0;
  // Bytes taken by Put that a stream peer has not acknowledged yet; -1 when the peer cannot
  // show it (datagrams) or the system does not say.
  virtual int AwaitingAcknowledgement() const = 0;
  // The peer takes nothing any more: a later close drops the connection at once instead of
  // leaving it to drain.
  virtual void ResetOnClose() = 0;
};

}  // namespace video
