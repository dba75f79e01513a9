#pragma once
// The one door to the steady clock. Code with timing logic takes a Clock& (defaulting to
// Clock::Steady()) instead of reading std::chrono::steady_clock itself, so its tests run on
// a SimulatedClock that they step by hand: no sleeps, no real sockets needed to see time pass.
//
// Thread: any thread may read either clock; a SimulatedClock may be stepped from any thread.

#include <atomic>
#include <chrono>
#include <cstdint>

namespace base {

class Clock {
 public:
  using TimePoint = std::chrono::steady_clock::time_point;

  virtual ~Clock() = default;
  virtual TimePoint Now() const = 0;

  // Now as nanoseconds on the steady clock's own epoch.
  int64_t NowNs() const { return Now().time_since_epoch().count(); }

  // The real steady clock (CLOCK_MONOTONIC), shared by the whole process.
  static const Clock& Steady();
};

// A clock that moves only when told. It starts at an arbitrary nonzero time, so code that
// treats zero as "never" is still tested.
class SimulatedClock final : public Clock {
 public:
  explicit SimulatedClock(TimePoint start = TimePoint(std::chrono::hours(1)))
      : ns_(start.time_since_epoch().count()) {}

  TimePoint Now() const override { return TimePoint(TimePoint::duration(ns_.load())); }
  void Advance(std::chrono::nanoseconds step) { ns_ += step.count(); }
  void Set(TimePoint when) { ns_ = when.time_since_epoch().count(); }

 private:
  std::atomic<int64_t> ns_;
};

}  // namespace base
