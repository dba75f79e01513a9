#pragma once
// The shared side of a sending ConstantRate control's buffer: whole blocks of bytes held by
// reference, so a program serving one stream to many connections keeps a single copy of each
// frame for all of them (and a connection's memory is what it holds in use, not a ring full
// of copies). The engine lets them out after the ring's own bytes, at the same rate.
//
// Thread: one producer (Push, on the control's thread) and one consumer (Front, Consume, on
// the timer's thread); Clear and the counts from any thread. Every member takes the queue's
// lock for a few instructions; Front hands out a reference, so Clear never pulls bytes from
// under a write in progress.

#include <atomic>
#include <cstdint>
#include <deque>
#include <memory>
#include <mutex>

#include "video/constant_rate.h"

namespace video {

class FrameQueue {
 public:
  // The rest of the first block: `bytes` keeps it alive while it is written.
  struct Piece {
    SharedBytes bytes;
    const uint8_t* data = nullptr;
    uint32_t size = 0;
  };

  // Appends a block; an empty one is not kept. True when the queue held nothing before, seen
  // under the same lock as the consumer's Front: a consumer that found it empty a moment ago
  // is then told by the caller, and one that finds it non-empty takes the block.
  bool Push(SharedBytes bytes);
  // Nothing (null bytes, size 0) when empty.
  Piece Front() const;
  // Forgets the first `n` bytes of `piece`'s block, at most its rest; nothing when that block
  // is no longer first (a Clear came between).
  void Consume(const Piece& piece, uint32_t n);
  void Clear();
  // Bytes held.
  uint64_t total() const { return total_.load(std::memory_order_relaxed); }
  bool empty() const { return total() == 0; }

 private:
  struct Entry {
    SharedBytes bytes;
    uint32_t offset;
  };
  mutable std::mutex mutex_;
  std::deque<Entry> entries_;
  std::atomic<uint64_t> total_{0};
};

}  // namespace video
