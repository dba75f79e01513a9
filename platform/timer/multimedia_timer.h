#pragma once
// The multimedia timer of this kit: periodic callbacks with whole-millisecond periods. One
// timer thread per process runs the callbacks of every timer, one at a time, on absolute
// deadlines (CLOCK_MONOTONIC), so a late tick does not shift the ticks after it. The thread
// asks for real-time priority (SCHED_FIFO, lowest level) and keeps going without it. The finest
// period is 1 ms. While the resolution is raised (BeginPeriod, counted) the timer thread runs
// with a timer slack of 1 ns instead of the kernel's default 50 us.
//
// Thread: every member may be called from any thread. KillEvent waits for a callback of that
// timer that is running on the timer thread, so once it returns the callback's user value
// may go away; a callback may kill its own timer (then nothing waits).

#include <cstdint>

namespace kit {

class MultimediaTimer {
 public:
  struct Caps {
    uint32_t period_min;  // ms
    uint32_t period_max;  // ms
  };
  using Callback = void (*)(uint32_t timer_id, std::intptr_t user);

  static MultimediaTimer& Instance();

  Caps DevCaps() const { return {kPeriodMin, kPeriodMax}; }
  // Raises the resolution; every successful call needs one EndPeriod with the same value.
  bool BeginPeriod(uint32_t period_ms);
  bool EndPeriod(uint32_t period_ms);
  bool ResolutionRaised() const;

  // Starts a periodic timer whose first tick is one period from now or, when a timer of the
  // same period runs, that timer's first tick after it (less than two periods from now), so
  // timers of one period tick together. `resolution_ms` 0 asks for the finest. Returns the timer's
  // id, 0 on failure (period outside DevCaps, no callback).
  uint32_t SetEvent(uint32_t period_ms, uint32_t resolution_ms, Callback callback,
                    std::intptr_t user);
  // False for an unknown id.
  bool KillEvent(uint32_t timer_id);
  // Runs the timer's callback once as soon as the timer thread is free, besides its periodic
  // ticks, whose grid stays as it is. False for an unknown id.
  bool Trigger(uint32_t timer_id);
  // The same `delay_ns` from now (an earlier extra run already asked for stands); a callback
  // may ask for its own timer. A delay of 4 ms or more ends at a mark of a coarser grid
  // (ExtraRunTime). False for an unknown id.
  bool TriggerIn(uint32_t timer_id, int64_t delay_ns);
  // When an extra run asked for `delay_ns` ahead, due at `at_ns` of the clock, comes: at once
  // for delays below 4 ms, else at the next mark of the largest grid of 0.5, 1, 2 or 4 ms that
  // is at most an eighth of the delay, so timers asking at nearly the same time run together.
  static int64_t ExtraRunTime(int64_t at_ns, int64_t delay_ns);

  // The process-wide hold on the timer thread's wake-ups: while any WakeHold lives, triggers
  // and new timers do not wake the timer thread; the last one's end does, once, if any asked
  // for a time before its next look. A program that hands one frame to many connections wakes
  // the thread once, not once for each while the thread runs each connection's tick before
  // the next one is handed over. Made and ended on one thread, for a short while.
  class WakeHold {
   public:
    WakeHold() { Instance().HoldWakes(); }
    ~WakeHold() { Instance().ReleaseWakes(); }
    WakeHold(const WakeHold&) = delete;
    WakeHold& operator=(const WakeHold&) = delete;
  };

  // How late the callbacks started after their deadlines, over all ticks since ResetLateness.
  // `fraction` 0.5 gives the median. In nanoseconds, at 1 us granularity, capped at 100 ms.
  uint64_t LatenessPercentile(double fraction) const;
  uint64_t TickCount() const;
  void ResetLateness();

 private:
  static constexpr uint32_t kPeriodMin = 1;
  static constexpr uint32_t kPeriodMax = 1000000;

  MultimediaTimer();
  ~MultimediaTimer() = delete;
  void HoldWakes();
  void ReleaseWakes();  // lives as long as the process; its thread never ends
  struct State;
  State* state_;
};

}  // namespace kit
