#pragma once
// Thins a camera's frames to one per preview interval. Due times advance by the interval from
// taken frame to taken frame, so a camera faster than the interval is cut to the interval's
// rate on average (30 to 25 frames a second for 40 ms); a quarter interval of slack lets a
// device that paces itself to the interval through every time. After a pause longer than an
// interval the schedule starts afresh.
//
// Thread: one thread at a time (the capture thread).

#include <cstdint>

namespace video {

class FrameThinner {
 public:
  // Intervals of 1 ms and less take every frame.
  void SetInterval(int interval_ms) { interval_us_ = int64_t(interval_ms) * 1000; }

  // Whether a frame arriving at `now_us` (a steady clock) is due.
  bool Due(int64_t now_us) const {
    return interval_us_ <= 1000 || now_us >= next_us_ - interval_us_ / 4;
  }
  // A due frame was taken at `now_us`.
  void Taken(int64_t now_us) {
    next_us_ = now_us - next_us_ > interval_us_ ? now_us + interval_us_ : next_us_ + interval_us_;
  }

 private:
  int64_t interval_us_ = 0;
  int64_t next_us_ = 0;
};

}  // namespace video
