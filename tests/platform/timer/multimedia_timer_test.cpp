// The process's multimedia timer: one thread runs every timer's callbacks one at a time.
#include <gtest/gtest.h>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "timer/multimedia_timer.h"

namespace kit {
namespace {

using namespace std::chrono_literals;

// Polls every millisecond until the condition holds or the limit has passed. The condition is
// tested before the clock, so it is asked at least once even with a limit of zero.
template <class F>
bool WaitFor(F done, std::chrono::milliseconds limit = 5000ms) {
  auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    std::this_thread::sleep_for(1ms);
  }
  return true;
}

TEST(MultimediaTimer, CapsAndRefusedTimers) {
  auto& timer = MultimediaTimer::Instance();
  EXPECT_EQ(timer.DevCaps().period_min, 1u);
  EXPECT_EQ(timer.DevCaps().period_max, 1000000u);
  auto noop = [](uint32_t, std::intptr_t) {};
  // An id of 0 means refused. The periods 0 and 1000001 lie just outside the range of 1 to 1000000
  // reported above, and the third call has a valid period but no callback.
  EXPECT_EQ(timer.SetEvent(0, 0, noop, 0), 0u);
  EXPECT_EQ(timer.SetEvent(1000001, 0, noop, 0), 0u);
  EXPECT_EQ(timer.SetEvent(5, 0, nullptr, 0), 0u);
  EXPECT_FALSE(timer.KillEvent(0));
  // Killing an id that was not handed out is answered with false, like killing 0.
  EXPECT_FALSE(timer.KillEvent(0xFFFFFFF0u));
}

TEST(MultimediaTimer, ResolutionIsCounted) {
  auto& timer = MultimediaTimer::Instance();
  EXPECT_FALSE(timer.BeginPeriod(0));
  // The timer object is shared by the whole process, so the counting below makes sense only if
  // nobody holds a raise at the start.
  ASSERT_FALSE(timer.ResolutionRaised());
  EXPECT_TRUE(timer.BeginPeriod(1));
  EXPECT_TRUE(timer.BeginPeriod(1));
  EXPECT_TRUE(timer.EndPeriod(1));
  EXPECT_TRUE(timer.ResolutionRaised());  // one raise is still out
  EXPECT_TRUE(timer.EndPeriod(1));
  EXPECT_FALSE(timer.ResolutionRaised());
  // Two raises and two ends have cancelled out, so a third end has nothing to undo and is refused.
  EXPECT_FALSE(timer.EndPeriod(1));
}

// What one timer's callbacks leave behind for the test. The timer thread writes it and the test
// thread reads it, hence the atomics and the mutex around the set.
struct Probe {
  std::atomic<int> ticks{0};
  std::atomic<int> inside{0};
  std::atomic<bool> overlapped{false};
  std::mutex mutex;
  std::set<std::thread::id> threads;
  // How long a callback sleeps, to widen the window in which an overlap could be seen. Set before
  // the timer starts.
  std::chrono::milliseconds work{0};
};

// Counts callbacks in progress across all probes, so it also catches two different timers running
// at once.
std::atomic<int> g_inside_any{0};
std::atomic<bool> g_overlap_any{false};

// The user value is the address of a Probe, which must stay alive until KillEvent has returned for
// its timer.
void Count(uint32_t, std::intptr_t user) {
  auto* probe = reinterpret_cast<Probe*>(user);
  // fetch_add gives the count before the addition: anything but 0 means another callback had not
  // finished.
  if (g_inside_any.fetch_add(1) != 0) g_overlap_any = true;
  probe->inside = 1;
  {
    std::lock_guard lock(probe->mutex);
    probe->threads.insert(std::this_thread::get_id());
  }
  if (probe->work.count()) std::this_thread::sleep_for(probe->work);
  ++probe->ticks;
  probe->inside = 0;
  g_inside_any.fetch_sub(1);
}

TEST(MultimediaTimer, AllTimersShareOneThreadOneTickAtATime) {
  auto& timer = MultimediaTimer::Instance();
  Probe probes[4];
  uint32_t ids[4];
  for (int i = 0; i < 4; ++i) {
    // Timers 1 and 3 sleep for 1 ms in each tick and the others do not, while the periods run from
    // 1 to 4 ms, so ticks often fall due during another callback.
    probes[i].work = std::chrono::milliseconds(i % 2);
    ids[i] = timer.SetEvent(1 + i, 0, &Count, reinterpret_cast<std::intptr_t>(&probes[i]));
    ASSERT_NE(ids[i], 0u);
  }
  ASSERT_TRUE(WaitFor([&] {
    for (auto& p : probes)
      if (p.ticks < 5) return false;
    return true;
  }));
  // Once these calls have returned no callback is running, which is why the thread sets are read
  // below without their mutex.
  for (uint32_t id : ids) EXPECT_TRUE(timer.KillEvent(id));
  EXPECT_FALSE(g_overlap_any.load());
  std::set<std::thread::id> threads;
  for (auto& p : probes) threads.insert(p.threads.begin(), p.threads.end());
  // The union over four probes has a single id, and the next check shows that it is not the test's
  // own thread.
  EXPECT_EQ(threads.size(), 1u);
  EXPECT_EQ(threads.count(std::this_thread::get_id()), 0u);
  int after[4];
  for (int i = 0; i < 4; ++i) after[i] = probes[i].ticks;
  // More than twice the longest period of 4 ms, so a timer that survived its kill would have
  // ticked again.
  std::this_thread::sleep_for(10ms);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(probes[i].ticks, after[i]) << "ticks after KillEvent";
}

TEST(MultimediaTimer, KillWaitsForARunningCallback) {
  auto& timer = MultimediaTimer::Instance();
  Probe probe;
  probe.work = 30ms;
  uint32_t id = timer.SetEvent(1, 0, &Count, reinterpret_cast<std::intptr_t>(&probe));
  // Makes sure that the kill comes while the callback is in its 30 ms sleep; otherwise there would
  // be nothing to wait for.
  ASSERT_TRUE(WaitFor([&] { return probe.inside.load() == 1; }));
  EXPECT_TRUE(timer.KillEvent(id));
  EXPECT_EQ(probe.inside.load(), 0);  // the callback has returned
  EXPECT_FALSE(timer.KillEvent(id));
}

TEST(MultimediaTimer, TriggerRunsTheCallbackOnceAtOnceAndKeepsTheGrid) {
  auto& timer = MultimediaTimer::Instance();
  EXPECT_FALSE(timer.Trigger(0xFFFFFFF0u));
  Probe probe;
  // A period far longer than the test: every run seen comes from a trigger.
  uint32_t id = timer.SetEvent(100000, 0, &Count, reinterpret_cast<std::intptr_t>(&probe));
  ASSERT_NE(id, 0u);
  for (int run = 1; run <= 3; ++run) {
    const auto asked = std::chrono::steady_clock::now();
    ASSERT_TRUE(timer.Trigger(id));
    ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() == run; }));
    EXPECT_LT(std::chrono::steady_clock::now() - asked, 1000ms);
  }
  std::this_thread::sleep_for(20ms);
  EXPECT_EQ(probe.ticks.load(), 3);  // once per trigger, and no tick of the grid yet
  // Later runs: the earlier of two stands, and none comes before its time.
  const auto asked = std::chrono::steady_clock::now();
  ASSERT_TRUE(timer.TriggerIn(id, 300'000'000));
  ASSERT_TRUE(timer.TriggerIn(id, 40'000'000));
  ASSERT_TRUE(WaitFor([&] { return probe.ticks.load() == 4; }));
  const auto took = std::chrono::steady_clock::now() - asked;
  EXPECT_GE(took, 40ms);
  EXPECT_LT(took, 290ms);
  std::this_thread::sleep_for(300ms);
  EXPECT_EQ(probe.ticks.load(), 4);
  EXPECT_TRUE(timer.KillEvent(id));
  EXPECT_FALSE(timer.Trigger(id));
}

// Long waits end on a grid of at most an eighth of the wait, never early; short ones exactly.
TEST(MultimediaTimer, ExtraRunsFarAheadEndOnAGrid) {
  struct Case {
    int64_t at, delay, expected;
  };
  const Case cases[] = {
      {1'000'123, 0, 1'000'123},              // a trigger: at once
      {5'000'123, 3'999'999, 5'000'123},      // below 4 ms: exact
      {5'000'123, 4'000'000, 5'500'000},      // 0.5 ms grid
      {5'500'000, 4'000'000, 5'500'000},      // on a mark already
      {17'000'001, 16'000'000, 18'000'000},   // 2 ms grid
      {40'000'001, 40'000'000, 44'000'000},   // 4 ms grid
      {40'000'001, 900'000'000, 44'000'000},  // never coarser than 4 ms
      {123'456'789, 8'000'000, 124'000'000},  // 1 ms grid
  };
  for (const Case& c : cases) {
    EXPECT_EQ(MultimediaTimer::ExtraRunTime(c.at, c.delay), c.expected) << c.at << " + " << c.delay;
    EXPECT_GE(MultimediaTimer::ExtraRunTime(c.at, c.delay), c.at);
    EXPECT_LE(MultimediaTimer::ExtraRunTime(c.at, c.delay) - c.at,
              std::max<int64_t>(c.delay / 8, 0));
  }
}

std::atomic<int> g_self_kills{0};
std::atomic<uint32_t> g_self_id{0};

// Runs on the timer thread, where waiting for the running callback would mean waiting for itself.
// It uses the id it is passed, since the first tick may come before SetEvent has returned to the
// test.
void KillSelf(uint32_t id, std::intptr_t) {
  ++g_self_kills;
  MultimediaTimer::Instance().KillEvent(id);
}

TEST(MultimediaTimer, CallbackMayKillItsOwnTimer) {
  auto& timer = MultimediaTimer::Instance();
  uint32_t id = timer.SetEvent(1, 0, &KillSelf, 0);
  ASSERT_TRUE(WaitFor([&] { return g_self_kills.load() == 1; }));
  // Ten periods of 1 ms, in which a timer that was not really stopped would raise the count above
  // 1.
  std::this_thread::sleep_for(10ms);
  EXPECT_EQ(g_self_kills.load(), 1);
  EXPECT_FALSE(timer.KillEvent(id));
}

struct Stamps {
  std::mutex mutex;
  std::vector<std::chrono::steady_clock::time_point> at;
};

void Stamp(uint32_t, std::intptr_t user) {
  auto* stamps = reinterpret_cast<Stamps*>(user);
  std::lock_guard lock(stamps->mutex);
  stamps->at.push_back(std::chrono::steady_clock::now());
}

TEST(MultimediaTimer, ManyTimersOfOnePeriodTickTogetherAndKeepTheirGrid) {
  // A sender's connections at one rate: each tick of one, killing the first (whose grid the
  // others joined) and starting another keeps them all on the same grid.
  auto& timer = MultimediaTimer::Instance();
  constexpr int kTimers = 100;
  constexpr auto kPeriod = 40ms;
  std::vector<Stamps> stamps(kTimers + 1);
  std::vector<uint32_t> ids;
  for (int i = 0; i < kTimers; ++i)
    ids.push_back(timer.SetEvent(uint32_t(kPeriod.count()), 0, &Stamp,
                                 reinterpret_cast<std::intptr_t>(&stamps[size_t(i)])));
  auto ticked = [&](size_t i) {
    std::lock_guard lock(stamps[i].mutex);
    return stamps[i].at.size();
  };
  ASSERT_TRUE(WaitFor([&] { return ticked(0) >= 1; }));
  EXPECT_TRUE(timer.KillEvent(ids[0]));
  ids.push_back(timer.SetEvent(uint32_t(kPeriod.count()), 0, &Stamp,
                               reinterpret_cast<std::intptr_t>(&stamps[kTimers])));
  ASSERT_TRUE(WaitFor([&] { return ticked(kTimers) >= 2; }));
  for (size_t i = 1; i < ids.size(); ++i) EXPECT_TRUE(timer.KillEvent(ids[i]));
  // Every tick of every timer lies within a quarter period of a tick of timer 1.
  const std::vector<std::chrono::steady_clock::time_point> grid = stamps[1].at;
  ASSERT_GE(grid.size(), 2u);
  for (size_t i = 1; i <= size_t(kTimers); ++i) {
    EXPECT_GE(stamps[i].at.size(), 1u) << "timer " << i;
    for (const auto& t : stamps[i].at) {
      std::chrono::steady_clock::duration near = kPeriod;
      for (const auto& g : grid) near = std::min(near, t > g ? t - g : g - t);
      EXPECT_LT(near, kPeriod / 4) << "timer " << i;
    }
  }
}

TEST(MultimediaTimer, TicksAreCountedWithTheirLateness) {
  auto& timer = MultimediaTimer::Instance();
  // The figures belong to the shared timer and would otherwise include ticks of earlier tests.
  timer.ResetLateness();
  Probe probe;
  uint32_t id = timer.SetEvent(2, 0, &Count, reinterpret_cast<std::intptr_t>(&probe));
  ASSERT_TRUE(WaitFor([&] { return probe.ticks >= 5; }));
  timer.KillEvent(id);
  EXPECT_GE(timer.TickCount(), 5u);
  // Compares the two percentiles with each other and not with a fixed time, because the lateness
  // itself depends on how busy the machine is.
  EXPECT_LE(timer.LatenessPercentile(0.5), timer.LatenessPercentile(0.99));
}

}  // namespace
}  // namespace kit
