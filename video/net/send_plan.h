#pragma once
// What one tick of a sending engine lets out, and in which writes: the ring's bytes first, in
// writes of at most a block while the bucket holds some (a block that runs over the top of
// the ring's memory as two), then the shared blocks of the frame queue, each piece of up to a
// block whole once the bucket holds it. The plan only says which write is due next and learns
// what the sink took; it has no socket, thread or clock, so the pacing arithmetic is tested
// by handing it times and short writes.
//
// A write the sink takes only in part ends the tick: the rest waits in the ring or the queue
// for a later one, and no datagram overtakes the one refused.
//
// Thread: the tick that made it; the pacer, ring and queue are that tick's while it runs.

#include <cstdint>

#include "net/frame_queue.h"
#include "net/pacer.h"
#include "net/ring_buffer.h"

namespace video {

class SendPlan {
 public:
  struct Write {
    const uint8_t* data = nullptr;
    uint32_t size = 0;  // 0: nothing more is due in this tick
  };

  // A tick at `now_ns` (the pacer's time base): the bucket fills for the time since the last.
  // `frames` may be null.
  SendPlan(Pacer& pacer, CRingBuffer& ring, FrameQueue* frames, uint32_t block, int64_t now_ns);
  SendPlan(const SendPlan&) = delete;
  SendPlan& operator=(const SendPlan&) = delete;

  // Nothing waited when the tick began.
  bool idle() const { return idle_; }
  // The next write due; the same one again until Taken.
  Write Next();
  // The sink took `n` bytes (at most the size) of the write Next gave.
  void Taken(uint32_t n);
  // Ends the tick's writes (the sink failed).
  void Stop() { phase_ = Phase::kDone; }
  // Some write took bytes.
  bool wrote() const { return wrote_; }
  // After the writes: how long until the bucket holds the next write due, 0 when it does
  // already; -1 when nothing waits or the sink was full.
  int64_t NsUntilNext() const;

 private:
  enum class Phase { kRing, kRingWrap, kFrames, kDone };
  enum class Source { kRing, kFrames };

  Write NextOfRing();
  Write NextOfRingWrap();
  Write NextOfFrames();

  Pacer& pacer_;
  CRingBuffer& ring_;
  FrameQueue* frames_;
  const uint32_t block_;
  uint64_t budget_;
  bool idle_;
  Phase phase_ = Phase::kRing;
  uint32_t wrap_rest_ = 0;  // bytes of a block that runs over the top still due from below
  // The write handed out last, with the piece of the queue it came from.
  Write pending_;
  Source pending_source_ = Source::kRing;
  Phase after_pending_ = Phase::kRing;
  FrameQueue::Piece frame_piece_;
  bool full_ = false;
  bool wrote_ = false;
};

}  // namespace video
