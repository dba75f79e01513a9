#include "thread/window_timer.h"

#include <QTimer>

namespace kit {

WindowTimer::WindowTimer(std::function<void()> on_tick) : timer_(std::make_unique<QTimer>()) {
  timer_->setTimerType(Qt::PreciseTimer);
  QObject::connect(timer_.get(), &QTimer::timeout, [fn = std::move(on_tick)] { fn(); });
}

// Defined here because unique_ptr needs the complete QTimer to delete it; the header only declares
// it.
WindowTimer::~WindowTimer() = default;

void WindowTimer::Start(int interval_ms) {
  timer_->start(interval_ms < 0 ? 0 : interval_ms);
}
void WindowTimer::Stop() {
  timer_->stop();
}
bool WindowTimer::active() const {
  return timer_->isActive();
}
int WindowTimer::interval() const {
  return timer_->interval();
}

}  // namespace kit
