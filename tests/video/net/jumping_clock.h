#pragma once
// The steady clock, put forward by hand: a deadline or a stall limit of a control that sleeps
// and waits for real passes without the test waiting for it.

#include <atomic>
#include <chrono>

#include "base/clock.h"

namespace rate_test {

class JumpingClock final : public base::Clock {
 public:
  TimePoint Now() const override { return Steady().Now() + ahead_.load(); }
  void Jump(std::chrono::nanoseconds by) { ahead_ = ahead_.load() + by; }

 private:
  std::atomic<std::chrono::nanoseconds> ahead_{std::chrono::nanoseconds(0)};
};

}  // namespace rate_test
