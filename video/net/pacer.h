#pragma once
// The pacing core of a sending ConstantRate control: a token bucket without threads or
// clocks of its own, driven by the tick with the time of each tick. The bucket fills at the
// data rate up to its depth, and bytes leave only against what it holds, so over any window of
// length T at most DataRate x T + depth bytes leave. The depth is one block whenever a block
// lasts at least a tick plus kSlack at the rate. Faster rates, whose 1 ms ticks must carry
// more than a block (each write still at most a block), get a depth of a tick's bytes plus
// kMultiBlockSlack, so that a late tick loses nothing of the rate there either.
// An idle connection's bucket is full, so the first block of a frame may leave at once.
//
// Thread: whoever drives it (the timer's thread for the engine); no locks.

#include <cstdint>

namespace video {

class Pacer {
 public:
  // A tick may come this late without the bucket running over while bytes wait.
  static constexpr int64_t kSlackNs = 200'000;
  static constexpr int64_t kMultiBlockSlackNs = 1'000'000;

  // Rate in bits per second, block in bytes; both non-zero. The bucket becomes full.
  void Configure(uint32_t rate, uint32_t block);
  // Tick period in whole milliseconds: the longest that leaves kSlack before the bucket
  // would hold a whole block, at least 1.
  uint32_t period_ms() const { return period_ms_; }
  // Bytes the bucket may hold.
  uint64_t depth() const { return depth_; }

  // Full bucket, the clock starting afresh at the next Allowance.
  void Reset();
  // Fills the bucket for the time since the previous call and gives the whole bytes it holds.
  uint64_t Allowance(int64_t now_ns);
  // Takes `bytes` (at most the latest allowance) out of the bucket.
  void Spend(uint64_t bytes);
  // How long after the latest Allowance the bucket holds `bytes` (0: it does already).
  int64_t NsUntil(uint64_t bytes) const;

  // The period rule on its own.
  static uint32_t PeriodOf(uint32_t block, uint32_t rate);

 private:
  uint32_t rate_ = 0;
  uint32_t period_ms_ = 1;
  uint64_t depth_ = 0;
  double credit_ = 0;  // bytes, with their fraction
  int64_t last_ns_ = 0;
  bool clock_started_ = false;
};

}  // namespace video
