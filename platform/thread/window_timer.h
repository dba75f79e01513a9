#pragma once
// A periodic timer on the owner thread's event loop, as a window timer was: ticks are
// delivered during message processing and never overlap.
//
// Thread: owner thread only.

#include <functional>
#include <memory>

class QTimer;

namespace kit {

class WindowTimer {
 public:
  explicit WindowTimer(std::function<void()> on_tick);
  ~WindowTimer();
  WindowTimer(const WindowTimer&) = delete;
  WindowTimer& operator=(const WindowTimer&) = delete;

  // (Re)starts with a period of `interval_ms` milliseconds (0: as often as the loop allows).
  void Start(int interval_ms);
  void Stop();
  bool active() const;
  int interval() const;

 private:
  std::unique_ptr<QTimer> timer_;
};

}  // namespace kit
