#pragma once
// Paces the frames of a film whose period is finer than the playback timer's whole
// milliseconds: the timer ticks every millisecond and a frame is due when its own time has
// come, start + n x period, so a film of 120 or 500 frames a second plays at its rate rather
// than at what a period cut to whole milliseconds gives.
//
//   FramePacer pacer(1.0 / 120);
//   pacer.Start(now);
//   on each tick: if (pacer.Due(clock.Now())) PlayNextFrame();
//
// Thread: one thread at a time.

#include <chrono>
#include <cstdint>

#include "base/clock.h"

namespace video {

class FramePacer {
 public:
  using TimePoint = base::Clock::TimePoint;

  explicit FramePacer(double period_seconds = 0) : period_(period_seconds) {}

  void Start(TimePoint now) {
    start_ = now;
    frames_ = 0;
  }
  // True when the next frame is due at `now`; it then counts as played. At most one frame a
  // call, so a late tick catches up over the following ticks, frame by frame.
  bool Due(TimePoint now) {
    const std::chrono::duration<double> since = now - start_;
    // A microsecond of slack: n x period in floating point may land a hair after its tick.
    if (since.count() + 1e-6 < double(frames_) * period_) return false;
    ++frames_;
    return true;
  }
  int64_t frames() const { return frames_; }

 private:
  double period_;
  TimePoint start_{};
  int64_t frames_ = 0;
};

}  // namespace video
