// The hand-off from worker threads into the owner's event loop, and its release on close.
#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "thread/hand_off.h"
#include "thread/window_timer.h"

namespace {

// Runs the owner's event loop until `done` or two seconds have passed.
template <class Pred>
bool PumpUntil(Pred done) {
  QElapsedTimer t;
  // The two-second limit turns a call that never arrives into a failed expectation instead of a
  // hung test.
  t.start();
  while (!done() && t.elapsed() < 2000) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  // Asked once more because the time may run out in the same round in which the condition came
  // true; that still counts as success.
  return done();
}

TEST(HandOffTest, SendRunsOnTheOwnerThreadAndWaits) {
  kit::HandOff hand_off;
  const auto owner = std::this_thread::get_id();
  std::thread::id ran_on;
  std::atomic<bool> returned{false};
  bool ran_before_return = false;
  // The thread id and the flag it sets are plain variables. The main thread reads the flag after
  // join, which orders the accesses.
  std::thread worker([&] {
    EXPECT_TRUE(hand_off.Send([&] { ran_on = std::this_thread::get_id(); }));
    // Read once Send is back. Had Send returned before the call ran, ran_on would still hold the
    // default id, which equals no running thread, and the flag would stay false.
    ran_before_return = ran_on == owner;
    returned = true;
  });
  // Pumping has to come before join: the call runs in this thread's loop, so joining first would
  // leave both threads waiting for each other.
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_TRUE(ran_before_return);
}

TEST(HandOffTest, PostDoesNotWait) {
  kit::HandOff hand_off;
  std::atomic<int> ran{0};
  std::thread worker([&] {
    for (int i = 0; i < 3; ++i) hand_off.Post([&] { ++ran; });
  });
  worker.join();  // returned without the owner's loop running
  // No event has been processed yet, so the three calls can only be queued. A count above 0 would
  // mean that Post ran them on the worker.
  EXPECT_EQ(ran, 0);
  EXPECT_TRUE(PumpUntil([&] { return ran == 3; }));
}

TEST(HandOffTest, CloseReleasesAWaitingSender) {
  kit::HandOff hand_off;
  std::atomic<bool> entered{false};
  std::atomic<int> result{-1};
  bool ran = false;
  std::thread worker([&] {
    entered = true;
    // The result starts at -1, so a 0 below shows that Send came back with false, not that it is
    // still waiting.
    result = hand_off.Send([&] { ran = true; });
  });
  while (!entered) std::this_thread::yield();
  // The flag is set just before Send is called, so the pause gives the worker time to get from
  // there into the wait.
  std::this_thread::sleep_for(std::chrono::milliseconds(20));
  hand_off.Close();  // the owner's loop never delivered the call
  worker.join();
  EXPECT_EQ(result, 0);
  // One round of the loop gives a call left in the queue its chance to run. A released sender's
  // call must not run later, as its captures may be gone.
  QCoreApplication::processEvents();
  EXPECT_FALSE(ran);
}

TEST(HandOffTest, AHandlerMayStopItsWorker) {
  // The handler closes the hand-off and joins the worker that waits for it: no deadlock.
  kit::HandOff hand_off;
  std::atomic<bool> stop{false};
  std::thread worker;
  std::atomic<int> sends{0};
  // Assigned after its declaration because the handler captures the thread to join it. The handler
  // runs from the pump below, when the assignment is complete.
  worker = std::thread([&] {
    while (!stop) {
      if (!hand_off.Send([&] {
            // On the third call the worker is still waiting inside Send for this very handler.
            // Close has to release it first, or the join would wait for a thread that waits for
            // the handler.
            if (++sends == 3) {
              stop = true;
              hand_off.Close();
              worker.join();
            }
          }))
        break;
    }
  });
  // The handler's join, on this same thread, makes joinable() false, so this also proves that the
  // handler got past the join.
  EXPECT_TRUE(PumpUntil([&] { return !worker.joinable(); }));
  EXPECT_EQ(sends, 3);
  // A closed hand-off refuses at once: this call comes from the owner's thread, where nobody else
  // would run the loop.
  EXPECT_FALSE(hand_off.Send([] {}));
}

TEST(WindowTimerTest, TicksOnTheOwnerThreadUntilStopped) {
  int ticks = 0;
  // A plain int is enough for the count, because the ticks run on this thread from within the
  // pump.
  kit::WindowTimer timer([&] { ++ticks; });
  timer.Start(5);
  EXPECT_TRUE(timer.active());
  EXPECT_TRUE(PumpUntil([&] { return ticks >= 3; }));
  timer.Stop();
  const int at_stop = ticks;
  // Gives a tick that was already due when Stop was called the chance to show itself.
  QCoreApplication::processEvents(QEventLoop::AllEvents, 30);
  EXPECT_EQ(ticks, at_stop);
}

}  // namespace

namespace {

// The handler deletes the hand-off while the worker is still inside its Send, so the wait must end
// without using the deleted object.
TEST(HandOffTest, AHandlerMayDestroyTheHandOff) {
  auto hand_off = std::make_unique<kit::HandOff>();
  std::atomic<bool> returned{false};
  std::thread worker([&] {
    // The plain pointer is fetched before the call, so the worker does not read the unique_ptr
    // while the handler resets it on the other thread.
    kit::HandOff* h = hand_off.get();
    h->Send([&] { hand_off.reset(); });
    returned = true;
  });
  EXPECT_TRUE(PumpUntil([&] { return returned.load(); }));
  worker.join();
  EXPECT_FALSE(hand_off);
}

}  // namespace

namespace {

TEST(HandOffTest, AnErrorInAHandlerReleasesItsWorker) {
  kit::HandOff hand_off;
  std::atomic<int> result{-1};
  int later = 0;
  std::thread worker([&] {
    result = hand_off.Send([] { throw std::runtime_error("handler failed"); });
    // A second call after the failed one shows that the hand-off still delivers and that the
    // exception did not leave the owner's loop.
    hand_off.Send([&] { ++later; });
  });
  ::testing::internal::CaptureStderr();
  EXPECT_TRUE(PumpUntil([&] { return later == 1; }));
  const std::string err = ::testing::internal::GetCapturedStderr();
  worker.join();
  EXPECT_EQ(result, 1);  // the call ran; the worker went on
  EXPECT_NE(err.find("handler failed"), std::string::npos);
}

}  // namespace

namespace {

int OpenEventFds() {
  int count = 0;
  for (const auto& entry : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code error;
    const auto target = std::filesystem::read_symlink(entry.path(), error);
    if (!error && target.string().find("eventfd") != std::string::npos) ++count;
  }
  return count;
}

TEST(HandOffTest, TheHandOffsOfAThreadShareOneWakeUp) {
  const int before = OpenEventFds();
  std::vector<std::unique_ptr<kit::HandOff>> hand_offs;
  for (int i = 0; i < 50; ++i) hand_offs.push_back(std::make_unique<kit::HandOff>());
  EXPECT_LE(OpenEventFds() - before, 1);
  // Every one of them still delivers, in order per hand-off.
  std::vector<std::vector<int>> seen(hand_offs.size());
  std::thread worker([&] {
    for (int round = 0; round < 3; ++round)
      for (size_t i = 0; i < hand_offs.size(); ++i)
        hand_offs[i]->Post([&seen, i, round] { seen[i].push_back(round); });
  });
  worker.join();
  EXPECT_TRUE(PumpUntil([&] {
    return std::all_of(seen.begin(), seen.end(), [](const auto& s) { return s.size() == 3; });
  }));
  for (const auto& s : seen) EXPECT_EQ(s, (std::vector<int>{0, 1, 2}));
  hand_offs.clear();
  QCoreApplication::processEvents();
  // The last hand-off of the thread takes the wake-up with it; a new one makes another.
  EXPECT_EQ(OpenEventFds(), before);
  kit::HandOff again;
  bool ran = false;
  std::thread later([&] { again.Post([&] { ran = true; }); });
  later.join();
  EXPECT_TRUE(PumpUntil([&] { return ran; }));
}

TEST(HandOffTest, ANestedLoopInAHandlerServesTheOtherHandOffs) {
  // A modal question inside one handler: calls already waiting on other hand-offs of the
  // thread, and new ones, run inside its loop.
  kit::HandOff asking, other;
  bool other_ran = false, saw_other_inside = false, late_ran = false;
  std::thread worker([&] {
    asking.Post([&] {
      saw_other_inside = PumpUntil([&] { return other_ran; });
      std::thread([&] { asking.Post([&] { late_ran = true; }); }).join();
      PumpUntil([&] { return late_ran; });
    });
    other.Post([&] { other_ran = true; });
  });
  worker.join();
  EXPECT_TRUE(PumpUntil([&] { return late_ran; }));
  EXPECT_TRUE(saw_other_inside);
}

}  // namespace

namespace {

using std::chrono::milliseconds;
using Clock = std::chrono::steady_clock;

// Posts from a worker and returns when they are queued, so only the owner's loop runs them.
void PostFromWorker(const std::function<void()>& posts) {
  std::thread(posts).join();
}

void PumpFor(milliseconds time) {
  const Clock::time_point end = Clock::now() + time;
  while (Clock::now() < end) QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}

TEST(HandOffTest, ALazyPostRunsWhenItsAllowanceIsUpWithNothingElseHappening) {
  kit::HandOff hand_off;
  Clock::time_point posted, ran_at;
  bool ran = false;
  PostFromWorker([&] {
    posted = Clock::now();
    hand_off.Post(
        [&] {
          ran = true;
          ran_at = Clock::now();
        },
        milliseconds(300));
  });
  PumpFor(milliseconds(30));
  EXPECT_FALSE(ran);  // no wake-up of its own
  ASSERT_TRUE(PumpUntil([&] { return ran; }));
  EXPECT_GE(ran_at - posted, milliseconds(300));
}

TEST(HandOffTest, ALazyPostRidesOnTheNextEagerWakeInOrder) {
  // Lazy and eager calls of one hand-off keep their order; another hand-off's eager call
  // wakes the thread and takes the lazy calls of both along, long before their allowance.
  kit::HandOff hand_off, other;
  std::vector<std::string> seen;
  PostFromWorker([&] {
    hand_off.Post([&] { seen.push_back("lazy 1"); }, std::chrono::minutes(1));
    hand_off.Post([&] { seen.push_back("eager"); });
    hand_off.Post([&] { seen.push_back("lazy 2"); }, std::chrono::minutes(1));
  });
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 3; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"lazy 1", "eager", "lazy 2"}));

  seen.clear();
  PostFromWorker([&] {
    hand_off.Post([&] { seen.push_back("lazy"); }, std::chrono::minutes(1));
    other.Post([&] { seen.push_back("other"); });
  });
  ASSERT_TRUE(PumpUntil([&] { return seen.size() == 2; }));
  EXPECT_EQ(seen, (std::vector<std::string>{"lazy", "other"}));
}

TEST(HandOffTest, AShorterAllowanceBringsTheWakeUpForward) {
  kit::HandOff slow, quick;
  bool slow_ran = false, quick_ran = false;
  PostFromWorker([&] {
    slow.Post([&] { slow_ran = true; }, std::chrono::minutes(1));
    quick.Post([&] { quick_ran = true; }, milliseconds(20));
  });
  EXPECT_TRUE(PumpUntil([&] { return quick_ran; }));
  EXPECT_TRUE(slow_ran);  // the same drain
}

TEST(HandOffTest, CloseDropsLazyCalls) {
  kit::HandOff closing, open;
  bool dropped_ran = false, kept_ran = false;
  PostFromWorker([&] {
    closing.Post([&] { dropped_ran = true; }, milliseconds(20));
    open.Post([&] { kept_ran = true; }, milliseconds(40));
  });
  closing.Close();
  EXPECT_TRUE(PumpUntil([&] { return kept_ran; }));
  EXPECT_FALSE(dropped_ran);
  closing.Post([&] { dropped_ran = true; }, milliseconds(1));
  PumpFor(milliseconds(20));
  EXPECT_FALSE(dropped_ran);
}

}  // namespace
