#include "thread/hand_off.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdio>
#include <deque>
#include <exception>

#include <QSocketNotifier>
#include <QThread>

namespace kit {

namespace {

// An error that escapes a handler must not unwind into Qt's event loop (which would end the
// program) nor leave its worker waiting: it is reported and the hand-off goes on.
void RunGuarded(const std::function<void()>& fn) {
  try {
    fn();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "error in an event handler: %s\n", e.what());
  } catch (...) {
    std::fprintf(stderr, "error in an event handler\n");
  }
}

}  // namespace

// Calls travel in a queue of our own under a mutex, and an eventfd wakes the owner's event
// loop. Nothing allocated by a worker is handed through Qt's queues, so the hand-off's
// ordering is visible to ThreadSanitizer (Qt itself is not instrumented).
struct HandOff::State {
  struct Call {
    std::function<void()> fn;
    bool wait = false;  // a Send: the worker waits for `done`
    bool done = false;
  };

  std::mutex mutex;
  std::condition_variable released;
  bool closed = false;
  std::deque<std::shared_ptr<Call>> queue;
  int wake_fd = -1;
  QThread* owner = nullptr;
  QSocketNotifier* notifier = nullptr;

  // Worker side: queue a call and wake the owner. False when closed.
  bool Enqueue(const std::shared_ptr<Call>& call) {
    std::lock_guard lock(mutex);
    if (closed) return false;
    queue.push_back(call);
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(wake_fd, &one, sizeof one);
    return true;
  }

  // Owner side: run what is queued, in order.
  void Drain() {
    uint64_t count = 0;
    [[maybe_unused]] ssize_t n = read(wake_fd, &count, sizeof count);
    for (;;) {
      std::shared_ptr<Call> call;
      {
        std::lock_guard lock(mutex);
        if (closed || queue.empty()) return;
        call = std::move(queue.front());
        queue.pop_front();
      }
      RunGuarded(call->fn);
      if (call->wait) {
        {
          std::lock_guard lock(mutex);
          call->done = true;
        }
        released.notify_all();
      }
    }
  }
};

HandOff::HandOff() : state_(std::make_shared<State>()) {
  state_->owner = QThread::currentThread();
  state_->wake_fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
  state_->notifier = new QSocketNotifier(state_->wake_fd, QSocketNotifier::Read);
  // A call may destroy this hand-off (a handler that stops its control), so the drain holds
  // the state alive by itself.
  std::weak_ptr<State> weak = state_;
  QObject::connect(state_->notifier, &QSocketNotifier::activated, [weak] {
    if (std::shared_ptr<State> state = weak.lock()) state->Drain();
  });
}

HandOff::~HandOff() {
  Close();
  // The notifier may be inside its own signal right now (destroyed from a handler): switch it
  // off and let the event loop delete it.
  state_->notifier->setEnabled(false);
  state_->notifier->deleteLater();
  // No worker writes after Close (they check `closed` under the lock), so the fd may go.
  close(state_->wake_fd);
}

bool HandOff::closed() const {
  std::lock_guard lock(state_->mutex);
  return state_->closed;
}

void HandOff::Close() {
  {
    std::lock_guard lock(state_->mutex);
    if (state_->closed) return;
    state_->closed = true;
    state_->queue.clear();
  }
  state_->released.notify_all();
}

bool HandOff::Send(std::function<void()> fn) {
  // The waiting worker holds the state itself: the call may destroy this hand-off.
  std::shared_ptr<State> state = state_;
  if (QThread::currentThread() == state->owner) {
    if (closed()) return false;
    fn();
    return true;
  }
  auto call = std::make_shared<State::Call>();
  call->fn = std::move(fn);
  call->wait = true;
  if (!state->Enqueue(call)) return false;
  std::unique_lock lock(state->mutex);
  state->released.wait(lock, [&] { return call->done || state->closed; });
  return call->done;
}

void HandOff::Post(std::function<void()> fn) {
  auto call = std::make_shared<State::Call>();
  call->fn = std::move(fn);
  state_->Enqueue(call);
}

}  // namespace kit
