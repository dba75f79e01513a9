#include "common/verbindungen.h"

#include <chrono>
#include <climits>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "fake_verbindungen_form.h"

namespace {

class VerbindungenTest : public ::testing::Test {
 protected:
  void SetUp() override {
    list_.SetClock(clock_);
    list_.SetForm(&form_);
    list_.SetChangedHandler([this] { ++changed_; });
  }
  std::vector<int16_t> Indexes() {
    std::vector<int16_t> out;
    for (const auto& v : list_.records()) out.push_back(v->MenuIndex);
    return out;
  }

  // Stepped by hand: the delay budget is measured on it.
  base::SimulatedClock clock_{base::Clock::TimePoint(std::chrono::seconds(5))};
  FakeVerbindungenForm form_;
  apps::Verbindungen list_;
  int changed_ = 0;
};

TEST_F(VerbindungenTest, IndexesGrowPastTheLargestInUse) {
  list_.Start("a", 3000, 0, 400000);
  EXPECT_EQ(Indexes(), (std::vector<int16_t>{0}));
  list_.Start("b", 3000, 0, 400000);
  list_.StopIndex(0);
  list_.Start("c", 3000, 0, 400000);
  EXPECT_EQ(Indexes(), (std::vector<int16_t>{1, 2}));
  // Element 0 is switched off and hidden while others exist; the list's own entries show.
  EXPECT_FALSE(form_.Rate(0).sending);
  EXPECT_FALSE(form_.menu.at(0).visible);
  EXPECT_EQ(form_.menu.at(2).caption, "c:3000:UDP");
  EXPECT_TRUE(form_.menu.at(2).visible);
  EXPECT_TRUE(form_.connections_enabled);
  list_.StopIndex(1);
  list_.StopIndex(2);
  list_.Start("d", 3001, 1, 1000);
  EXPECT_EQ(Indexes(), (std::vector<int16_t>{0}));  // 0 again once the list was empty
  EXPECT_EQ(form_.menu.at(0).caption, "d:3001:TCP");
  // An IPv6 receiver's address keeps its port apart.
  list_.Start("::1", 3002, 0, 1000);
  EXPECT_EQ(form_.menu.at(1).caption, "[::1]:3002:UDP");
}

TEST_F(VerbindungenTest, WhenTheIndexesRunOutTheLowestFreeOneIsTaken) {
  list_.Start("stays", 2000, 0, 1);
  // A receiver that always asks again before it stops pushes the largest index up.
  int16_t port = 3000;
  list_.Start("moves", port, 0, 1);
  // The walk starts at index 1 and each turn raises the largest by one, until 32767 leaves no room
  // for a next int16_t index.
  while (list_.records().back()->MenuIndex < INT16_MAX) {
    const int16_t old = port;
    port = port == 3000 ? 3001 : 3000;
    list_.Start("moves", port, 0, 1);
    // The old connection must be stopped after the new one has started. The other way round the
    // largest index would fall back to 0 and the new connection would get 1 each time, so the loop
    // would never end.
    list_.StopObject(list_.VerbGet("moves", old, 0));
  }
  EXPECT_EQ(Indexes(), (std::vector<int16_t>{0, INT16_MAX}));
  list_.Start("next", 4000, 1, 1);
  list_.Start("after", 4001, 1, 1);
  // Index 0 still belongs to "stays", so 1 and 2 are the lowest free ones. New records are
  // appended, which is why they follow 32767.
  EXPECT_EQ(Indexes(), (std::vector<int16_t>{0, INT16_MAX, 1, 2}));
  EXPECT_EQ(form_.menu.at(1).caption, "next:4000:TCP");
  EXPECT_EQ(form_.Rate(2).host, "after");
  EXPECT_EQ(form_.Rate(INT16_MAX).host, "moves");
}

TEST_F(VerbindungenTest, StartSetsTheControlAndRaisesChanged) {
  // Takes index 0, so that the connection under test gets a control the list has to create itself.
  list_.Start("x", 3000, 0, 1);
  list_.Start("host", 3005, 1, 400000);
  auto& rate = form_.Rate(1);
  EXPECT_EQ(rate.host, "host");
  EXPECT_EQ(rate.port, 3005);
  EXPECT_EQ(rate.type, 1);
  EXPECT_EQ(rate.data_rate, 400000);
  EXPECT_EQ(rate.clears, 1);
  EXPECT_TRUE(rate.sending);
  EXPECT_EQ(changed_, 2);
  EXPECT_EQ(list_.Count(), 2);
}

TEST_F(VerbindungenTest, SendBufferHoldsAQuarterSecondWithinItsBounds) {
  struct Case {
    int32_t rate, size;
  };
  int16_t port = 3000;
  for (Case k : {Case{1, 16384}, Case{100000, 16384}, Case{524288, 16384}, Case{1000000, 31250},
                 Case{2000000, 62500}, Case{16000000, 500000}, Case{1000000000, 500000}}) {
    list_.Start("h", port, 0, k.rate);
    EXPECT_EQ(form_.Rate(list_.records().back()->MenuIndex).buffer_size, k.size) << k.rate;
    ++port;
  }
}

TEST_F(VerbindungenTest, RepeatedStartReplacesTheConnectionAndRaisesChangedTwice) {
  list_.Start("h", 3000, 0, 100000);
  form_.Rate(0).buffer_filled = 50;
  changed_ = 0;
  list_.Start("h", 3000, 0, 200000);
  // One call comes from removing the old connection and one from adding the new one.
  EXPECT_EQ(changed_, 2);
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.records()[0]->MenuIndex, 0);
  EXPECT_EQ(form_.Rate(0).data_rate, 200000);
  // Removal left the list empty, so index 0 was given out again. Its control was never destroyed
  // and still has the count from the first start: 1 + 1 = 2.
  EXPECT_EQ(form_.Rate(0).clears, 2);
  EXPECT_TRUE(form_.Rate(0).sending);
  // The same host and port over the other transport is another connection.
  list_.Start("h", 3000, 1, 200000);
  EXPECT_EQ(list_.Count(), 2);
  EXPECT_NE(list_.VerbGet("h", 3000, 1), list_.VerbGet("h", 3000, 0));
  EXPECT_EQ(list_.VerbGet("H", 3000, 0), nullptr);  // host names compare case-sensitively
}

TEST_F(VerbindungenTest, RemovingTheLastConnectionLeavesThePlaceholder) {
  list_.Start("a", 3000, 0, 1);
  list_.Start("b", 3000, 0, 1);
  list_.StopIndex(0);
  EXPECT_TRUE(form_.connections_enabled);
  list_.StopIndex(1);
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_TRUE(form_.menu.at(0).visible);
  EXPECT_EQ(form_.menu.count(1), 0u);
  EXPECT_EQ(form_.rates.count(1), 0u);
  EXPECT_FALSE(form_.connections_enabled);
  // Two starts and two stops, each raising the handler once.
  EXPECT_EQ(changed_, 4);
  // An index without a record (a late Disconnect) changes nothing.
  list_.StopIndex(7);
  list_.StopObject(nullptr);
  EXPECT_EQ(changed_, 4);
}

TEST_F(VerbindungenTest, CheckAliveDropsSilentUdpAtThe51stFrameAndNeverTcp) {
  list_.Start("udp", 3000, 0, 1);
  list_.Start("tcp", 3001, 1, 1);
  for (int i = 0; i < 50; ++i) list_.CheckAlive();
  // After 50 calls the UDP counter stands at 50, which is still allowed; one more call would
  // remove the connection.
  EXPECT_EQ(list_.Count(), 2);
  list_.VerbGet("udp", 3000, 0)->FramesSend = 0;  // a NOTIFY
  for (int i = 0; i < 50; ++i) list_.CheckAlive();
  ASSERT_NE(list_.VerbGet("udp", 3000, 0), nullptr);
  EXPECT_EQ(list_.VerbGet("udp", 3000, 0)->FramesSend, 50);
  list_.CheckAlive();
  EXPECT_EQ(list_.VerbGet("udp", 3000, 0), nullptr);
  for (int i = 0; i < 500; ++i) list_.CheckAlive();
  EXPECT_EQ(list_.Count(), 1);
  // TCP connections are not counted at all: the value is still 0 after 601 calls.
  EXPECT_EQ(list_.records()[0]->FramesSend, 0);
}

TEST_F(VerbindungenTest, CheckAliveRemovesSeveralInOneWalkAndSkipsExempt) {
  for (int16_t p = 0; p < 4; ++p) list_.Start("h", static_cast<int16_t>(3000 + p), 0, 1);
  // A count of -1 exempts a connection from the check, and the walk must leave it at -1 instead of
  // counting it up to 0.
  list_.VerbGet("h", 3002, 0)->FramesSend = -1;
  // The other three reach the limit in the same call. Ports 3000 and 3001 are neighbours in the
  // list, so a walk that skipped the record after a removed one would leave 3001 behind.
  for (int i = 0; i < 51; ++i) list_.CheckAlive();
  ASSERT_EQ(list_.Count(), 1);
  EXPECT_EQ(list_.records()[0]->PeerPort, 3002);
  EXPECT_EQ(list_.records()[0]->FramesSend, -1);
}

TEST_F(VerbindungenTest, SendReachesEveryConnection) {
  list_.Start("a", 3000, 0, 1);
  list_.Start("b", 3000, 0, 1);
  const char chunk[] = "abc";
  // The length 3 leaves out the terminating zero of the array.
  list_.Send(reinterpret_cast<std::intptr_t>(chunk), 3);
  EXPECT_EQ(form_.Rate(0).sent, "abc");
  EXPECT_EQ(form_.Rate(1).sent, "abc");
}

TEST_F(VerbindungenTest, BufferFilledText) {
  EXPECT_EQ(list_.BufferFilled(true), "");
  list_.Start("a", 3000, 0, 1);
  list_.Start("b", 3001, 0, 1);
  list_.Start("c", 3002, 1, 1);
  form_.Rate(0).buffer_filled = 12;
  form_.Rate(1).buffer_filled = 3;
  form_.Rate(2).buffer_filled = 100;
  list_.VerbGet("a", 3000, 0)->FramesSend = 4;
  list_.VerbGet("b", 3001, 0)->FramesSend = 7;
  // Each entry starts with a space, the first one too. The number in brackets is FramesSend and
  // appears for UDP only, so the TCP connection shows just its level.
  EXPECT_EQ(list_.BufferFilled(true), " 12%(4) 3%(7) 100%");
  EXPECT_EQ(list_.BufferFilled(false), " 12% 3% 100%");
}

TEST_F(VerbindungenTest, SetQualityFollowsTheFullestBuffer) {
  struct Case {
    std::vector<int16_t> levels;
    int32_t quality, expected;
  } cases[] = {
      {{}, 7500, 8000},     {{}, 9800, 10000},     {{}, 10000, 10000}, {{19, 5}, 100, 600},
      {{20, 3}, 100, 100},  {{3, 21}, 7500, 7000}, {{90}, 300, 0},     {{}, INT32_MAX, 10000},
      {{90}, INT32_MIN, 0}, {{}, -800, 0},
  };
  for (const auto& c : cases) {
    FakeVerbindungenForm form;
    apps::Verbindungen list;
    list.SetForm(&form);
    for (std::size_t i = 0; i < c.levels.size(); ++i) {
      list.Start("h", static_cast<int16_t>(3000 + i), 0, 1);
      form.Rate(static_cast<int16_t>(i)).buffer_filled = c.levels[i];
    }
    EXPECT_EQ(list.SetQuality(c.quality), c.expected) << c.quality;
  }
}

TEST_F(VerbindungenTest, ClickAsksAndStopsOnYes) {
  list_.Start("a", 3000, 0, 1);
  list_.Start("b", 3001, 0, 1);
  // While the question is open the connection is exempt from the acknowledgement check.
  list_.VerbGet("b", 3001, 0)->FramesSend = 50;
  form_.dialogs.during_box = [this] { list_.CheckAlive(); };
  form_.dialogs.answers = {apps::MsgResult::kNo, apps::MsgResult::kYes};
  list_.Click(1);
  ASSERT_EQ(form_.dialogs.asked.size(), 1u);
  const AskedBox& box = form_.dialogs.asked[0];
  EXPECT_EQ(box.text, "Verbindung trennen?");
  EXPECT_EQ(box.title, "b:3001:UDP");
  EXPECT_EQ(box.buttons, apps::MsgButtons::kYesNo);
  EXPECT_EQ(box.icon, apps::MsgIcon::kExclamation);
  EXPECT_EQ(box.default_button, 1);
  EXPECT_EQ(list_.VerbGet("b", 3001, 0)->FramesSend, 0);
  list_.Click(1);
  EXPECT_EQ(list_.VerbGet("b", 3001, 0), nullptr);
  EXPECT_EQ(list_.Count(), 1);
}

TEST_F(VerbindungenTest, ClickSurvivesTheConnectionGoingAwayDuringTheQuestion) {
  list_.Start("a", 3000, 0, 1);
  form_.dialogs.during_box = [this] { list_.StopIndex(0); };
  form_.dialogs.answers = {apps::MsgResult::kYes};
  list_.Click(0);
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_EQ(changed_, 2);
}

TEST_F(VerbindungenTest, StartThatCannotSendIsUndone) {
  list_.Start("a", 3000, 0, 1);
  changed_ = 0;
  // Makes the control created for "far" throw 1401 when sending is switched on, after its control
  // and menu entry already exist; both have to be taken back.
  form_.fail_next_start = true;
  EXPECT_THROW(list_.Start("far", 3000, 1, 1), com::ControlError);
  EXPECT_EQ(list_.Count(), 1);
  EXPECT_EQ(form_.rates.count(1), 0u);
  EXPECT_EQ(form_.menu.count(1), 0u);
  EXPECT_TRUE(form_.connections_enabled);
  EXPECT_EQ(changed_, 0);
  // Element 0 failing: it stays, switched off, and the list is empty again.
  list_.StopIndex(0);
  // Element 0 already exists and is not created anew, so the form's flag would not reach it.
  form_.Rate(0).fail_start = true;
  EXPECT_THROW(list_.Start("far", 3000, 1, 1), com::ControlError);
  EXPECT_EQ(list_.Count(), 0);
  EXPECT_FALSE(form_.Rate(0).sending);
  EXPECT_TRUE(form_.menu.at(0).visible);
  EXPECT_FALSE(form_.connections_enabled);
}

constexpr int64_t kMs = 1'000'000;

// Admission by time: what the line still carries plus the frame must leave within the budget,
// unless the line is free and the frame starts at once.
TEST(AdmitFrameTest, AFrameGoesInWhenItsLastByteLeavesWithinTheBudget) {
  struct Case {
    const char* what;
    int64_t now, busy_until, waiting, size;
    int32_t rate;
    bool admitted;
    int64_t busy_until_after;
  } cases[] = {
      {"free line", 1000 * kMs, 0, 0, 1250, 100'000, true, 1100 * kMs},
      {"free line, frame alone outlasts the budget", 0, 0, 0, 7400, 100'000, true, 592 * kMs},
      {"line done in the past", 900 * kMs, 800 * kMs, 0, 7400, 100'000, true, 1492 * kMs},
      {"busy, fits", 0, 50 * kMs, 0, 2000, 100'000, true, 210 * kMs},
      {"busy, exactly the budget", 0, 150 * kMs, 0, 1250, 100'000, true, 250 * kMs},
      {"busy, one byte beyond", 0, 150 * kMs, 0, 1251, 100'000, false, 150 * kMs},
      {"busy, too long", 0, 100 * kMs, 0, 2000, 100'000, false, 100 * kMs},
      {"buffered bytes lag behind the line", 0, 0, 2500, 1000, 100'000, false, 0},
      {"buffered bytes that fit", 0, 10 * kMs, 1250, 1000, 100'000, true, 180 * kMs},
      {"fast line", 0, 1 * kMs, 40'000, 60'000, 4'000'000, true, 200 * kMs},
      {"fast line, too much waiting", 0, 0, 80'000, 60'000, 4'000'000, false, 0},
  };
  for (const Case& c : cases) {
    const auto a = apps::Verbindungen::AdmitFrame(c.now, c.busy_until, c.waiting, c.size, c.rate);
    EXPECT_EQ(a.admitted, c.admitted) << c.what;
    EXPECT_EQ(a.busy_until_ns, c.busy_until_after) << c.what;
  }
}

TEST(AdmitFrameTest, DelayFilledIsTheLinesLoadAgainstTheBudget) {
  struct Case {
    int64_t busy_until, waiting;
    int percent;
  } cases[] = {
      {0, 0, 0},           {50 * kMs, 0, 20}, {125 * kMs, 0, 50},
      {900 * kMs, 0, 100}, {0, 625, 20},      {10 * kMs, 1250, 40},
  };
  for (const Case& c : cases)
    EXPECT_EQ(apps::Verbindungen::DelayFilled(0, c.busy_until, c.waiting, 100'000), c.percent)
        << c.busy_until << " " << c.waiting;
}

// 2000-byte frames every 40 ms: a 100 kbit/s connection carries three of seven within the
// budget and steers the quality down; a fast one beside it takes every frame.
TEST_F(VerbindungenTest, FramesAreSkippedWhereTheyWouldArriveTooLate) {
  list_.Start("slow", 3000, 0, 100'000);
  list_.Start("fast", 3001, 0, 10'000'000);
  const std::string frame(2000, 'f');
  std::string taken;
  int32_t quality = 5000;
  for (int i = 0; i < 7; ++i, clock_.Advance(std::chrono::milliseconds(40))) {
    list_.BeginFrame();
    list_.Send(reinterpret_cast<std::intptr_t>(frame.data()), 1000);
    list_.Send(reinterpret_cast<std::intptr_t>(frame.data() + 1000), 1000);
    list_.EndFrame();
    taken += list_.records()[0]->FrameSkipped ? '-' : 'x';
    EXPECT_FALSE(list_.records()[1]->FrameSkipped) << i;
    list_.CheckAlive();
    quality = list_.SetQuality(quality);
  }
  // 0 ms: free, 160 ms of line; 40: 120 + 160 left; 80: 80 + 160 fit, busy until 320; ...
  EXPECT_EQ(taken, "x-x---x");
  EXPECT_EQ(form_.Rate(0).sent.size(), 3 * frame.size());
  EXPECT_EQ(form_.Rate(1).sent.size(), 7 * frame.size());
  // Only frames sent wait for an acknowledgement.
  EXPECT_EQ(list_.records()[0]->FramesSend, 3);
  EXPECT_EQ(list_.records()[1]->FramesSend, 7);
  EXPECT_EQ(quality, 5000 - 7 * 500);  // skipped or loaded beyond 20 % every time
  // Once the line is free the quality rises again.
  clock_.Advance(std::chrono::seconds(1));
  EXPECT_EQ(list_.SetQuality(quality), quality + 500);
}

// A framer that frames into one block: every connection gets that block, and no chunk is
// gathered (SendFrame, whose chunks the list would glue, is never called).
TEST_F(VerbindungenTest, AFramedBlockGoesToEveryConnectionAsItIs) {
  struct BlockFramer : fakes::FakeFrameControl {
    video::SharedBytes FramedFrame(std::intptr_t, std::intptr_t data, int32_t size) override {
      const auto* p = reinterpret_cast<const uint8_t*>(data);
      auto block = std::make_shared<std::vector<uint8_t>>(p, p + size);
      block->push_back('!');
      return block;
    }
  };
  const auto framer = fakes::Make<BlockFramer>();
  list_.Start("a", 3000, 0, 10'000'000);
  list_.Start("b", 3001, 1, 10'000'000);
  const std::string frame(1500, 'f');
  uint8_t header[40] = {};
  list_.SendFrame(*framer, reinterpret_cast<std::intptr_t>(header),
                  reinterpret_cast<std::intptr_t>(frame.data()), int32_t(frame.size()));
  EXPECT_EQ(framer->frames, 0);
  EXPECT_EQ(form_.Rate(0).sent, frame + "!");
  EXPECT_EQ(form_.Rate(1).sent, frame + "!");
  EXPECT_FALSE(list_.records()[0]->FrameSkipped);
}

// Between key frames a frame rests on the one before: a connection that skipped that one
// skips the rest until the next key frame, however little they would take.
TEST_F(VerbindungenTest, AfterASkippedReferenceOnlyAKeyFrameGoesIn) {
  list_.Start("slow", 3000, 0, 100'000);
  list_.Start("fast", 3001, 0, 10'000'000);
  struct Step {
    bool needs_previous;
    int32_t size;
    char slow, fast;
  } steps[] = {
      {false, 1000, 'x', 'x'},  // free line: 80 ms
      {true, 1000, 'x', 'x'},   // 40 + 80 ms
      {true, 2500, '-', 'x'},   // 80 + 200 ms: beyond the budget
      {true, 100, '-', 'x'},    // would fit, but its reference never went
      {false, 1000, 'x', 'x'},  // a key frame on a free line
      {true, 100, 'x', 'x'},
  };
  const std::string bytes(2500, 'k');
  for (const Step& step : steps) {
    list_.BeginFrame(step.needs_previous);
    list_.Send(reinterpret_cast<std::intptr_t>(bytes.data()), step.size);
    list_.EndFrame();
    EXPECT_EQ(list_.records()[0]->FrameSkipped ? '-' : 'x', step.slow) << step.size;
    EXPECT_EQ(list_.records()[1]->FrameSkipped ? '-' : 'x', step.fast) << step.size;
    clock_.Advance(std::chrono::milliseconds(40));
  }
}

}  // namespace
