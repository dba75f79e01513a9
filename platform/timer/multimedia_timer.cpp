#include "timer/multimedia_timer.h"

#include <poll.h>
#include <pthread.h>
#include <sched.h>
#include <sys/eventfd.h>
#include <sys/prctl.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <ctime>
#include <map>
#include <mutex>
#include <set>
#include <thread>
#include <utility>
#include <vector>

#include "base/clock.h"

namespace kit {

namespace {

using Nanos = int64_t;
constexpr Nanos kForever = INT64_MAX;

// The timer sleeps for real, so it runs on the real steady clock only: that is CLOCK_MONOTONIC,
// the clock its clock_nanosleep and ppoll deadlines wait on.
Nanos Now() {
  return base::Clock::Steady().NowNs();
}

// Sleeps precisely until the deadline (kForever: until woken), or until `wake` is written (a
// triggered or new timer). One sleep per deadline: each wake-up of a thread costs tens of
// microseconds on a virtual machine.
void SleepUntil(Nanos deadline, int wake) {
  Nanos left = deadline - Now();
  if (left <= 0) return;
  if (wake < 0) {
    // Without a wake-up descriptor nobody can cut the sleep short: it is taken in slices.
    left = std::min<Nanos>(left, 1'000'000);
    timespec ts{0, static_cast<long>(left)};
    while (clock_nanosleep(CLOCK_MONOTONIC, 0, &ts, &ts) == EINTR) {
    }
    return;
  }
  pollfd fd{wake, POLLIN, 0};
  timespec ts{static_cast<time_t>(left / 1'000'000'000), static_cast<long>(left % 1'000'000'000)};
  if (ppoll(&fd, 1, deadline == kForever ? nullptr : &ts, nullptr) > 0) {
    uint64_t count;
    [[maybe_unused]] ssize_t n = read(wake, &count, sizeof count);
  }
}

// A timer that has fallen this far behind (a stopped process, a blocked callback) starts a
// fresh grid instead of catching up in a burst.
constexpr Nanos kMaxCatchUp = 100'000'000;
constexpr size_t kLatenessBuckets = 100'001;  // 1 us each
// An extra run asked for kCoarseDelay or more ahead comes at the next mark of a grid of the
// clock, never earlier than asked: the largest of 0.5, 1, 2 and 4 ms that is at most an eighth
// of the delay. Connections that wait for their rate to let the next frame out, each at a
// phase of its own, then share wake-ups instead of waking the thread one by one; a frame that
// waits that long anyway is at most an eighth of its wait later. Shorter delays (a fast
// stream's last piece of a frame) stay exact.
constexpr Nanos kCoarseDelay = 4'000'000;
constexpr Nanos kFinestGrid = 500'000;
constexpr Nanos kCoarsestGrid = 4'000'000;

struct Timer {
  uint32_t id;
  Nanos period;
  Nanos deadline;
  MultimediaTimer::Callback callback;
  std::intptr_t user;
  Nanos extra = 0;  // an extra run asked for at this time; 0: none

  // Due at its grid's deadline or at an extra run asked for before it.
  Nanos Due() const { return extra != 0 && extra < deadline ? extra : deadline; }
};

}  // namespace

struct MultimediaTimer::State {
  mutable std::mutex mutex;
  std::condition_variable finished;  // a callback returned
  // The timers by id, and their due times in order: a tick finds the next timer and moves it
  // on in logarithmic time, however many connections run.
  std::map<uint32_t, Timer> timers;
  std::set<std::pair<Nanos, uint32_t>> schedule;  // (Due(), id) of every timer
  // Timers per period, and one of them: a new timer of that period joins its grid.
  std::map<Nanos, std::pair<size_t, uint32_t>> grids;
  uint32_t next_id = 1;
  uint32_t running_id = 0;  // timer whose callback runs now
  std::thread::id timer_thread;
  bool thread_started = false;
  int resolution_count = 0;
  std::vector<uint64_t> lateness = std::vector<uint64_t>(kLatenessBuckets);
  uint64_t ticks = 0;
  // When the loop next looks at the timers while it sleeps (0: it is awake and looks before it
  // sleeps again; kForever: no timer). A trigger or a new timer wakes it only when it asks for
  // a time before that, so a burst of triggers (a frame for every connection) costs one
  // wake-up instead of one per timer.
  Nanos waiting_until = 0;
  int wake = eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);  // ends the sleep early

  // HoldWakes calls not yet released, and the earliest time asked for meanwhile (0: none).
  int holds = 0;
  Nanos held_at = 0;

  // Under the mutex: makes a sleeping loop look again when `at` comes before its next look.
  void WakeFor(Nanos at) {
    if (waiting_until == 0 || at >= waiting_until) return;  // seen in time
    if (holds > 0) {
      held_at = held_at == 0 ? at : std::min(held_at, at);
      return;
    }
    waiting_until = 0;
    if (wake >= 0) {
      uint64_t one = 1;
      [[maybe_unused]] ssize_t n = write(wake, &one, sizeof one);
    }
  }

  // Moves a timer in the schedule after its due time changed; `before` is its old due time.
  void Reschedule(const Timer& t, Nanos before) {
    if (t.Due() == before) return;
    auto node = schedule.extract({before, t.id});  // moved, not allocated again
    if (!node) return;
    node.value().first = t.Due();
    schedule.insert(std::move(node));
  }

  void StartThread() {
    if (thread_started) return;
    thread_started = true;
    std::thread t([this] { Loop(); });
    timer_thread = t.get_id();
    t.detach();
  }

  void Loop() {
    pthread_setname_np(pthread_self(), "mmtimer");  // found by name in /proc and debuggers
    // Like the system's multimedia timer thread, ticks run ahead of ordinary work when the
    // process may have real-time priority; otherwise the thread stays as it is.
    sched_param param{};
    param.sched_priority = sched_get_priority_min(SCHED_FIFO);
    pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
    std::unique_lock lock(mutex);
    bool fine_slack = false;
    for (;;) {
      if (fine_slack != (resolution_count > 0)) {
        fine_slack = resolution_count > 0;
        prctl(PR_SET_TIMERSLACK, fine_slack ? 1UL : 0UL, 0, 0, 0);  // 0: the default
      }
      const Nanos wanted = timers.empty() ? kForever : schedule.begin()->first;
      Nanos now = Now();
      if (now < wanted) {
        waiting_until = wanted;
        lock.unlock();
        SleepUntil(wanted, wake);
        lock.lock();
        waiting_until = 0;
        continue;  // the set of timers may have changed meanwhile
      }
      Timer& next = timers.at(schedule.begin()->second);
      const Nanos deadline = next.deadline;
      auto node = schedule.extract(schedule.begin());  // a tick allocates nothing
      if (now < deadline) {
        // An extra run: the grid, and the lateness figures, stay as they are.
        next.extra = 0;
      } else {
        Nanos late = now - deadline;
        ++lateness[std::min<size_t>(static_cast<size_t>(late / 1000), kLatenessBuckets - 1)];
        ++ticks;
        next.deadline = late > kMaxCatchUp ? now + next.period : deadline + next.period;
        if (next.extra != 0 && next.extra <= now) next.extra = 0;  // served by this tick
      }
      node.value().first = next.Due();
      schedule.insert(std::move(node));
      Timer fire = next;
      running_id = fire.id;
      lock.unlock();
      fire.callback(fire.id, fire.user);
      lock.lock();
      running_id = 0;
      finished.notify_all();
    }
  }
};

MultimediaTimer& MultimediaTimer::Instance() {
  static MultimediaTimer* instance = new MultimediaTimer();
  return *instance;
}

MultimediaTimer::MultimediaTimer() : state_(new State()) {}

bool MultimediaTimer::BeginPeriod(uint32_t period_ms) {
  if (period_ms < kPeriodMin || period_ms > kPeriodMax) return false;
  std::lock_guard lock(state_->mutex);
  ++state_->resolution_count;
  state_->WakeFor(0);
  return true;
}

bool MultimediaTimer::EndPeriod(uint32_t period_ms) {
  if (period_ms < kPeriodMin || period_ms > kPeriodMax) return false;
  std::lock_guard lock(state_->mutex);
  if (state_->resolution_count == 0) return false;
  --state_->resolution_count;
  state_->WakeFor(0);
  return true;
}

bool MultimediaTimer::ResolutionRaised() const {
  std::lock_guard lock(state_->mutex);
  return state_->resolution_count > 0;
}

uint32_t MultimediaTimer::SetEvent(uint32_t period_ms, uint32_t resolution_ms, Callback callback,
                                   std::intptr_t user) {
  if (period_ms < kPeriodMin || period_ms > kPeriodMax || !callback) return 0;
  std::lock_guard lock(state_->mutex);
  uint32_t id = state_->next_id++;
  if (state_->next_id == 0) state_->next_id = 1;
  const Nanos period = Nanos{period_ms} * 1'000'000;
  Nanos deadline = Now() + period;
  // Timers of one period share a grid, so a sender's connections wake the thread once per
  // period together rather than each at its own phase: the first tick is the grid's next one.
  auto grid = state_->grids.find(period);
  if (grid != state_->grids.end()) {
    const Nanos on_grid = state_->timers.at(grid->second.second).deadline;
    if (on_grid < deadline)
      deadline = on_grid + (deadline - on_grid + period - 1) / period * period;
    else
      deadline = on_grid - (on_grid - deadline) / period * period;
    ++grid->second.first;
  } else {
    state_->grids.emplace(period, std::make_pair(size_t{1}, id));
  }
  state_->timers.emplace(id, Timer{id, period, deadline, callback, user});
  state_->schedule.emplace(deadline, id);
  state_->StartThread();
  state_->WakeFor(deadline);
  return id;
}

bool MultimediaTimer::KillEvent(uint32_t timer_id) {
  std::unique_lock lock(state_->mutex);
  auto it = state_->timers.find(timer_id);
  if (it == state_->timers.end()) return false;
  const Timer& t = it->second;
  state_->schedule.erase({t.Due(), timer_id});
  auto grid = state_->grids.find(t.period);
  if (--grid->second.first == 0) {
    state_->grids.erase(grid);
  } else if (grid->second.second == timer_id) {
    // Another timer of the period stands for the grid: they all tick on it.
    for (const auto& [other_id, other] : state_->timers)
      if (other_id != timer_id && other.period == t.period) {
        grid->second.second = other_id;
        break;
      }
  }
  state_->timers.erase(it);
  if (std::this_thread::get_id() != state_->timer_thread)
    state_->finished.wait(lock, [&] { return state_->running_id != timer_id; });
  return true;
}

bool MultimediaTimer::Trigger(uint32_t timer_id) {
  return TriggerIn(timer_id, 0);
}

bool MultimediaTimer::TriggerIn(uint32_t timer_id, int64_t delay_ns) {
  std::lock_guard lock(state_->mutex);
  auto it = state_->timers.find(timer_id);
  if (it == state_->timers.end()) return false;
  Timer& t = it->second;
  const Nanos delay = std::max<int64_t>(delay_ns, 0);
  const Nanos at = ExtraRunTime(Now() + delay, delay);
  if (t.extra != 0 && t.extra <= at) return true;  // an earlier one serves
  const Nanos before = t.Due();
  t.extra = at;
  state_->Reschedule(t, before);
  state_->WakeFor(at);
  return true;
}

int64_t MultimediaTimer::ExtraRunTime(int64_t at_ns, int64_t delay_ns) {
  if (delay_ns < kCoarseDelay) return at_ns;
  Nanos grid = kFinestGrid;
  while (grid * 2 <= std::min(delay_ns / 8, kCoarsestGrid)) grid *= 2;
  return (at_ns + grid - 1) / grid * grid;
}

void MultimediaTimer::HoldWakes() {
  std::lock_guard lock(state_->mutex);
  ++state_->holds;
}

void MultimediaTimer::ReleaseWakes() {
  std::lock_guard lock(state_->mutex);
  if (state_->holds == 0 || --state_->holds > 0 || state_->held_at == 0) return;
  const Nanos at = state_->held_at;
  state_->held_at = 0;
  state_->WakeFor(at);
}

uint64_t MultimediaTimer::LatenessPercentile(double fraction) const {
  std::lock_guard lock(state_->mutex);
  if (state_->ticks == 0) return 0;
  auto wanted = static_cast<uint64_t>(fraction * static_cast<double>(state_->ticks));
  uint64_t seen = 0;
  for (size_t i = 0; i < kLatenessBuckets; ++i) {
    seen += state_->lateness[i];
    if (seen > wanted || seen == state_->ticks) return uint64_t{i} * 1000;
  }
  return (kLatenessBuckets - 1) * 1000;
}

uint64_t MultimediaTimer::TickCount() const {
  std::lock_guard lock(state_->mutex);
  return state_->ticks;
}

void MultimediaTimer::ResetLateness() {
  std::lock_guard lock(state_->mutex);
  std::fill(state_->lateness.begin(), state_->lateness.end(), 0);
  state_->ticks = 0;
}

}  // namespace kit
