#include "thread/hand_off.h"

#include <sys/eventfd.h>
#include <sys/timerfd.h>
#include <unistd.h>

#include <cstdio>
#include <ctime>
#include <deque>
#include <exception>
#include <thread>

#include <QSocketNotifier>

#include "base/clock.h"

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

// The wake-up that all hand-offs of one thread share. A worker that queues a call marks its
// hand-off ready and writes the eventfd only when nothing was pending, so a burst of calls from
// many controls costs the owner's loop one wake-up. A lazy call writes nothing: it arms the
// timerfd for its latest time, unless a wake-up is already due by then, and rides on whatever
// drains the thread first; every drain disarms the timer again.
//
// Thread: Ring from any thread (with its hand-off's lock held, so no call comes after Close);
// Drain, Attach and Detach on the owner thread. A worker may hold the last reference, so the
// destructor touches no Qt object.
struct HandOff::ThreadWake {
  std::mutex mutex;
  std::deque<std::weak_ptr<State>> ready;  // hand-offs with queued calls, in order of arrival
  bool signalled = false;                  // the eventfd holds a count not yet read
  int fd = -1;
  int timer_fd = -1;
  bool armed = false;  // the timerfd runs, for `armed_until`
  timespec armed_until{};
  int users = 0;  // live hand-offs of the thread
  QSocketNotifier* notifier = nullptr;
  QSocketNotifier* timer_notifier = nullptr;

  ~ThreadWake() {
    if (fd >= 0) close(fd);
    if (timer_fd >= 0) close(timer_fd);
  }

  // The thread's wake-up, made with its first hand-off (again after its last one went).
  static std::shared_ptr<ThreadWake> Attach() {
    thread_local std::weak_ptr<ThreadWake> current;
    std::shared_ptr<ThreadWake> wake = current.lock();
    if (!wake || wake->users == 0) {
      wake = std::make_shared<ThreadWake>();
      wake->fd = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
      wake->timer_fd = timerfd_create(CLOCK_MONOTONIC, TFD_NONBLOCK | TFD_CLOEXEC);
      wake->notifier = new QSocketNotifier(wake->fd, QSocketNotifier::Read);
      wake->timer_notifier = new QSocketNotifier(wake->timer_fd, QSocketNotifier::Read);
      // A call may destroy the last hand-off, and with it the notifiers (later): the drain
      // holds the wake-up alive by itself.
      std::weak_ptr<ThreadWake> weak = wake;
      const auto drain = [weak] {
        if (std::shared_ptr<ThreadWake> w = weak.lock()) w->Drain();
      };
      QObject::connect(wake->notifier, &QSocketNotifier::activated, drain);
      QObject::connect(wake->timer_notifier, &QSocketNotifier::activated, drain);
      current = wake;
    }
    ++wake->users;
    return wake;
  }

  void Detach() {
    if (--users > 0) return;
    // A notifier may be inside its own signal right now (destroyed from a handler): switch
    // them off and let the event loop delete them.
    for (QSocketNotifier** n : {&notifier, &timer_notifier}) {
      (*n)->setEnabled(false);
      (*n)->deleteLater();
      *n = nullptr;
    }
  }

  // Marks the hand-off ready; a zero allowance wakes the owner at once.
  void Ring(const std::shared_ptr<State>& state, std::chrono::nanoseconds allowance);
  void Drain();
  // Makes the eventfd readable unless it is already; `mutex` held.
  void Signal() {
    if (signalled) return;
    signalled = true;
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = write(fd, &one, sizeof one);
  }

  // Makes sure the owner wakes within `allowance`; `mutex` held.
  void Arm(std::chrono::nanoseconds allowance) {
    if (signalled) return;  // a drain is due at once
    // The timerfd's absolute times are on CLOCK_MONOTONIC, which the steady clock reads; the
    // wake-up is real, so no simulated clock stands in here.
    const int64_t ns = base::Clock::Steady().NowNs() + allowance.count();
    const timespec at{time_t(ns / 1000000000), long(ns % 1000000000)};
    if (armed && (armed_until.tv_sec < at.tv_sec ||
                  (armed_until.tv_sec == at.tv_sec && armed_until.tv_nsec <= at.tv_nsec)))
      return;
    const itimerspec expiry{{0, 0}, at};
    if (timerfd_settime(timer_fd, TFD_TIMER_ABSTIME, &expiry, nullptr) != 0) {
      Signal();  // no timer: wake at once rather than never
      return;
    }
    armed = true;
    armed_until = at;
  }

  // Disarming also clears an expiry not yet read; `mutex` held.
  void Disarm() {
    if (!armed) return;
    const itimerspec off{};
    timerfd_settime(timer_fd, 0, &off, nullptr);
    armed = false;
  }
};

// Calls travel in a queue of our own under a mutex, and the thread's wake-up rouses the
// owner's event loop. Nothing allocated by a worker is handed through Qt's queues, so the
// hand-off's ordering is visible to ThreadSanitizer (Qt itself is not instrumented).
struct HandOff::State : std::enable_shared_from_this<HandOff::State> {
  struct Call {
    std::function<void()> fn;
    bool wait = false;  // a Send: the worker waits for `done`
    bool done = false;
  };

  std::mutex mutex;
  std::condition_variable released;
  bool closed = false;
  std::deque<std::shared_ptr<Call>> queue;
  // By thread id: QThread::currentThread() on a worker makes Qt adopt that thread, with thread
  // data allocated inside QtCore that goes only as the thread ends.
  std::thread::id owner;
  std::shared_ptr<ThreadWake> wake;
  bool in_ready = false;  // guarded by wake->mutex

  // Worker side: queue a call and wake the owner within `allowance`. False when closed.
  bool Enqueue(const std::shared_ptr<Call>& call, std::chrono::nanoseconds allowance = {}) {
    std::lock_guard lock(mutex);
    if (closed) return false;
    queue.push_back(call);
    wake->Ring(shared_from_this(), allowance);
    return true;
  }

  // Owner side: run what is queued, in order.
  void Drain() {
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

void HandOff::ThreadWake::Ring(const std::shared_ptr<State>& state,
                               std::chrono::nanoseconds allowance) {
  std::lock_guard lock(mutex);
  if (!state->in_ready) {
    state->in_ready = true;
    ready.push_back(state);
  }
  // Ready through a lazy call only, the hand-off may have no wake-up due yet.
  if (allowance <= std::chrono::nanoseconds::zero())
    Signal();
  else
    Arm(allowance);
}

// A call may run a nested event loop (a modal question): the hand-offs still ready then keep
// the eventfd signalled, so the nested loop serves them. Whatever woke the drain, it takes the
// lazy calls too, so nothing is due any more once the list is empty.
void HandOff::ThreadWake::Drain() {
  for (;;) {
    std::shared_ptr<State> state;
    {
      std::lock_guard lock(mutex);
      if (ready.empty()) {
        if (signalled) {
          uint64_t count = 0;
          [[maybe_unused]] ssize_t n = read(fd, &count, sizeof count);
          signalled = false;
        }
        Disarm();
        return;
      }
      state = ready.front().lock();
      ready.pop_front();
      if (state) state->in_ready = false;
      if (!ready.empty()) Signal();
    }
    if (state) state->Drain();
  }
}

HandOff::HandOff() : state_(std::make_shared<State>()) {
  state_->owner = std::this_thread::get_id();
  state_->wake = ThreadWake::Attach();
}

HandOff::~HandOff() {
  Close();
  state_->wake->Detach();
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
  if (std::this_thread::get_id() == state->owner) {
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

void HandOff::Post(std::function<void()> fn, std::chrono::nanoseconds allowance) {
  // Held here, not through this object: the call may destroy it while Enqueue still unlocks.
  std::shared_ptr<State> state = state_;
  auto call = std::make_shared<State::Call>();
  call->fn = std::move(fn);
  state->Enqueue(call, allowance);
}

}  // namespace kit
