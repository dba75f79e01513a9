#pragma once
// The only door from a worker thread into the thread that owns a control. It is bound to the
// Qt event loop of the thread that creates it:
//   Send(fn): the worker blocks until fn has run on the owner thread (a handler that must
//             finish before the worker goes on, such as a Receive event);
//   Post(fn): queues fn and returns at once (Disconnect found by a timer tick);
//   Post(fn, allowance): the same for a call that may wait up to allowance: it runs at the
//             owner's next wake-up, whatever causes it, and at the latest when the allowance
//             is up, so many such calls share one wake-up of the owner instead of one each.
// Every call of a hand-off, eager or lazy, goes through one queue and runs in order.
// Closing (or destroying) the hand-off releases every worker waiting in Send, including one
// whose fn is running right now, so a control can stop its worker from inside a handler
// without deadlock. Queued calls that have not started are dropped.
//
// All hand-offs of one thread share one wake-up (an eventfd in that thread's event loop, and a
// timerfd for the lazy calls), so the loop's cost does not grow with the number of controls
// that can hand something over.
//
// Thread: construct, Close and destroy on the owner thread; Send and Post from any thread.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>

namespace kit {

class HandOff {
 public:
  HandOff();
  ~HandOff();
  HandOff(const HandOff&) = delete;
  HandOff& operator=(const HandOff&) = delete;

  // True when fn ran and returned before the hand-off was closed. On the owner thread fn runs
  // at once.
  bool Send(std::function<void()> fn);
  // A zero allowance wakes the owner at once.
  void Post(std::function<void()> fn, std::chrono::nanoseconds allowance = {});
  // Releases waiting senders and refuses further calls. Idempotent.
  void Close();
  bool closed() const;

 private:
  struct State;
  struct ThreadWake;
  std::shared_ptr<State> state_;
};

}  // namespace kit
