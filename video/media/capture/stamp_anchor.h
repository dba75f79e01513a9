#pragma once
// When a live stream's frame is due: the first frame's time stamp is now, each later one comes
// its stamp's distance after it. A frame behind by more than kLate (a burst after a stall) or
// ahead by more than kAhead (a jump in the stamps) sets the clock afresh and is due at once.
//
//   StampAnchor anchor;
//   for each decoded frame: wait until anchor.Due(stamp_us, clock.Now()), then show it.
//
// Thread: one thread at a time (the stream's reader).

#include <chrono>
#include <cstdint>

#include "base/clock.h"

namespace video {

class StampAnchor {
 public:
  static constexpr std::chrono::milliseconds kLate{200};
  static constexpr std::chrono::seconds kAhead{2};

  base::Clock::TimePoint Due(int64_t stamp_us, base::Clock::TimePoint now) {
    auto due = time_ + std::chrono::microseconds(stamp_us - stamp_us_);
    if (!anchored_ || due < now - kLate || due > now + kAhead) {
      anchored_ = true;
      time_ = now;
      stamp_us_ = stamp_us;
      due = now;
    }
    return due;
  }

 private:
  bool anchored_ = false;
  base::Clock::TimePoint time_;
  int64_t stamp_us_ = 0;
};

}  // namespace video
