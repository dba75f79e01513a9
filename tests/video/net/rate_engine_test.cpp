// The pacing engine: the period rule and what one tick sends, driven tick by tick on a
// simulated clock into a fake sink that records every write as the datagram it would be.
#include <gtest/gtest.h>
#include <cstring>
#include <limits>
#include <random>

#include "base/clock.h"
#include "fake_packet_sink.h"
#include "net/rate_engine.h"
#include "rate_fixture.h"

namespace video {
namespace {

TEST(RateEngine, PeriodTable) {
  struct Case {
    uint32_t block, rate, period;
  };
  // A block's time less the slack a late tick needs (0.2 ms), at least 1 ms; the bucket holds
  // a block, or a tick's bytes and another millisecond's where a block lasts less than a tick
  // and the slack.
  struct Depth {
    uint32_t block, rate, period;
    uint64_t depth;
  };
  for (Depth k : {Depth{8192, 300000, 218, 8192}, Depth{8192, 400000, 163, 8192},
                  Depth{8192, 1000000, 65, 8192}, Depth{8192, 10000000, 6, 8192},
                  Depth{62500, 100000000, 4, 62500}, Depth{100, 1000000, 1, 250},
                  Depth{60000, 480000000, 1, 120000}, Depth{8192, 100000000, 1, 25000},
                  Depth{8192, 1000000000, 1, 250000}}) {
    CRateEngine engine;
    ASSERT_TRUE(engine.SetBlockSize(k.block));
    ASSERT_TRUE(engine.SetDataRate(k.rate));
    EXPECT_EQ(engine.period(), k.period) << k.block << " bytes at " << k.rate;
    EXPECT_EQ(engine.pacer().depth(), k.depth) << k.block << " bytes at " << k.rate;
  }
}

TEST(RateEngine, ZeroValuesAreIgnored) {
  CRateEngine engine;
  EXPECT_EQ(engine.period(), 218u);  // 8192 bytes at 300000 bit/s from construction
  EXPECT_FALSE(engine.SetDataRate(0));
  EXPECT_FALSE(engine.SetBlockSize(0));
  EXPECT_EQ(engine.engine_data_rate(), 300000u);
  EXPECT_EQ(engine.engine_block_size(), 8192u);
  EXPECT_EQ(engine.finest_period(), 1u);
}

TEST(RateEngine, SubMillisecondBlocksStartAndOverlongPeriodsDoNot) {
  CRateEngine engine;
  engine.SetBlockSize(100);
  engine.SetDataRate(1000000);  // 0.8 ms a block: several blocks a tick
  EXPECT_TRUE(engine.StartTimer());
  EXPECT_TRUE(engine.StopTimer());
  engine.SetBlockSize(8192);
  engine.SetDataRate(1);  // a period beyond the timer's longest
  EXPECT_FALSE(engine.StartTimer());
  EXPECT_FALSE(engine.timer_running());
  EXPECT_TRUE(engine.StopTimer());
}

// Counts the failures a tick reports.
class CountingEngine : public CRateEngine {
 public:
  using CRateEngine::CRateEngine;
  int disconnects = 0;

 protected:
  void OnDisconnect() override { ++disconnects; }
};

class TickTest : public ::testing::Test {
 protected:
  void SetUp() override { engine_.SetBuffer(&buffer_); }
  void Queue(const std::vector<uint8_t>& bytes) {
    uint8_t* room = buffer_.Reserve(static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(room, nullptr);
    std::memcpy(room, bytes.data(), bytes.size());
    buffer_.Commit(static_cast<uint32_t>(bytes.size()));
  }
  // The datagrams written so far, in order.
  std::vector<std::vector<uint8_t>> Datagrams() { return sink_.TakeWrites(); }

  // One tick `ms` milliseconds of the simulated clock after the previous one.
  void TickAfter(double ms) {
    clock_.Advance(std::chrono::nanoseconds(static_cast<int64_t>(ms * 1e6)));
    engine_.OnTick();
  }
  // One tick at `ns` on the clock.
  void TickAt(int64_t ns) {
    clock_.Set(base::Clock::TimePoint(std::chrono::nanoseconds(ns)));
    engine_.OnTick();
  }

  base::SimulatedClock clock_;
  rate_test::FakePacketSink sink_;
  CRingBuffer buffer_;
  CountingEngine engine_{clock_, &sink_};
};

TEST_F(TickTest, BlockThenTheRateThenTheRestThenNothing) {
  // An idle connection's bucket is full: a block at once; then 300000 bit/s x 218 ms each.
  buffer_.Resize(500000);
  std::vector<uint8_t> bytes = rate_test::Pattern(20000);
  Queue(bytes);
  std::vector<size_t> sizes;
  std::vector<uint8_t> joined;
  for (int tick = 0; tick < 4; ++tick) {
    TickAfter(218);
    auto grams = Datagrams();
    size_t sent = 0;
    for (auto& g : grams) {
      sent += g.size();
      joined.insert(joined.end(), g.begin(), g.end());
    }
    sizes.push_back(sent);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{8192, 8175, 3633, 0}));
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(buffer_.total(), 0);
}

// Shared blocks go after the ring's bytes, each piece of up to a block whole once the bucket
// holds it: never a datagram cut to what the bucket holds now.
TEST_F(TickTest, SharedBlocksFollowTheRingAndLeaveWhole) {
  FrameQueue frames;
  engine_.SetFrames(&frames);
  buffer_.Resize(500000);
  auto block = [](size_t n, uint8_t seed) {
    return std::make_shared<const std::vector<uint8_t>>(rate_test::Pattern(n, seed));
  };
  std::vector<uint8_t> copied = rate_test::Pattern(100, 1);
  Queue(copied);
  const auto a = block(3000, 2), b = block(5000, 3), c = block(6000, 4), d = block(20000, 5);
  frames.Push(a);
  frames.Push(b);
  TickAfter(10);  // a full bucket: 100 + 3000 + 5000 of its 8192 bytes
  auto grams = Datagrams();
  ASSERT_EQ(grams.size(), 3u);
  EXPECT_EQ(grams[0], copied);
  EXPECT_EQ(grams[1], *a);
  EXPECT_EQ(grams[2], *b);
  frames.Push(c);
  TickAfter(10);  // 92 + 375 bytes in the bucket: the 6000 wait
  EXPECT_TRUE(Datagrams().empty());
  EXPECT_EQ(frames.total(), 6000u);
  TickAfter(150);  // 467 + 5625
  grams = Datagrams();
  ASSERT_EQ(grams.size(), 1u);
  EXPECT_EQ(grams[0], *c);
  frames.Push(d);  // longer than a block: pieces of a block
  std::vector<uint8_t> joined;
  for (int tick = 0; tick < 6 && !frames.empty(); ++tick) {
    TickAfter(300);
    for (auto& g : Datagrams()) {
      EXPECT_LE(g.size(), 8192u);
      joined.insert(joined.end(), g.begin(), g.end());
    }
  }
  EXPECT_EQ(joined, *d);
  EXPECT_TRUE(frames.empty());
}

TEST_F(TickTest, BlockOverTheTopGoesOutInTwoWrites) {
  buffer_.Resize(100);
  engine_.SetBlockSize(30);
  std::vector<uint8_t> upper = rate_test::Pattern(90, 3), lower = rate_test::Pattern(20, 9);
  Queue(upper);
  ASSERT_TRUE(buffer_.Consume(80));  // 80..89 left at the top
  Queue(lower);                      // no room above, so it goes to the start
  ASSERT_EQ(buffer_.FirstPiece().size, 10u);
  TickAfter(10);
  auto grams = Datagrams();
  ASSERT_EQ(grams.size(), 2u);
  EXPECT_EQ(grams[0],
            std::vector<uint8_t>(upper.begin() + 80, upper.end()));  // ends at the upper end
  EXPECT_EQ(grams[1], lower);
  EXPECT_EQ(buffer_.total(), 0);
}

TEST_F(TickTest, TooLittleInTheLowerPieceWaits) {
  buffer_.Resize(100);
  engine_.SetBlockSize(30);
  Queue(rate_test::Pattern(90));
  ASSERT_TRUE(buffer_.Consume(80));
  Queue(rate_test::Pattern(15));  // too many for the 10 free at the top: at the start
  ASSERT_EQ(buffer_.FirstPiece().size, 10u);
  TickAfter(10);  // 10 at the top go out; 15 below are fewer than the 20 still due
  auto grams = Datagrams();
  ASSERT_EQ(grams.size(), 1u);
  EXPECT_EQ(grams[0].size(), 10u);
  EXPECT_EQ(buffer_.total(), 15);
}

TEST_F(TickTest, FailedWriteStopsLaterTicks) {
  buffer_.Resize(100000);
  engine_.SetBlockSize(1000);
  Queue(rate_test::Pattern(7000));
  sink_.fail = true;
  TickAfter(1000);
  EXPECT_EQ(buffer_.total(), 7000);  // nothing leaves before the sink accepted it
  EXPECT_EQ(engine_.disconnects, 1);
  EXPECT_TRUE(engine_.send_failed());
  sink_.fail = false;
  TickAfter(1000);  // muted until the next start
  EXPECT_EQ(buffer_.total(), 7000);
  EXPECT_TRUE(Datagrams().empty());
  EXPECT_EQ(engine_.disconnects, 1);
}

// A write the sink takes in part ends the tick; the rest leaves first at the next one.
TEST_F(TickTest, WhatAFullSinkLeavesGoesFirstNextTick) {
  buffer_.Resize(100000);
  engine_.SetBlockSize(1000);
  sink_.stream = true;
  sink_.room = 600;
  const std::vector<uint8_t> bytes = rate_test::Pattern(3000);
  Queue(bytes);
  TickAfter(100);  // a full bucket, but the sink takes 600 of the block
  auto writes = Datagrams();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], std::vector<uint8_t>(bytes.begin(), bytes.begin() + 600));
  EXPECT_EQ(buffer_.total(), 2400);
  sink_.room = 100000;
  TickAfter(1000);  // the bucket holds a block again
  writes = Datagrams();
  ASSERT_EQ(writes.size(), 1u);
  EXPECT_EQ(writes[0], std::vector<uint8_t>(bytes.begin() + 600, bytes.begin() + 1600));
}

// The pacing promise, on the simulated clock: frames of random sizes arrive at random times,
// an idle connection is kicked, ticks come on their grid a little late; over every window of
// length T at most DataRate x T + the bucket's depth leave (one block wherever a block lasts
// longer than a tick), no datagram is larger than a block, and a backlog drains at the rate.
TEST_F(TickTest, NoWindowSendsMoreThanTheRateAndOneBlock) {
  struct Case {
    uint32_t rate, block;
    uint64_t depth;
  };
  for (Case k :
       {Case{4000000, 8192, 8192}, Case{300000, 8192, 8192}, Case{100000000, 8192, 25000}}) {
    SCOPED_TRACE(k.rate);
    buffer_.Resize(4000000);
    ASSERT_TRUE(engine_.SetBlockSize(k.block));
    ASSERT_TRUE(engine_.SetDataRate(k.rate));
    ASSERT_EQ(engine_.pacer().depth(), k.depth);
    const double period_ms = engine_.period();
    const double bytes_per_ns = k.rate / 8e9;
    std::mt19937 random(k.rate);
    struct Sent {
      int64_t at;
      uint64_t bytes;
    };
    std::vector<Sent> sent;
    auto collect = [&] {
      for (auto& g : Datagrams()) {
        EXPECT_LE(g.size(), k.block);
        sent.push_back({clock_.NowNs(), g.size()});
      }
    };
    // Frames of a tenth to three blocks: sparse for a hundred ticks (the connection often
    // idle), then at twice the rate for a hundred, then none while the backlog drains.
    const int64_t start = clock_.NowNs(), tick_ns = static_cast<int64_t>(period_ms * 1e6);
    const int64_t dense_from = start + 100 * tick_ns, arrivals_end = start + 200 * tick_ns;
    int64_t next_frame = start, next_tick = start + tick_ns;
    uint64_t queued = 0;
    while (next_frame < arrivals_end || buffer_.total() > 0) {
      if (next_frame < arrivals_end && next_frame <= next_tick) {
        clock_.Set(base::Clock::TimePoint(std::chrono::nanoseconds(next_frame)));
        const auto size = static_cast<uint32_t>(k.block / 10 + random() % (3 * k.block));
        const bool idle = buffer_.total() == 0;
        Queue(rate_test::Pattern(size));
        queued += size;
        if (idle) engine_.OnTick();  // the kick
        collect();
        const double spacing = next_frame < dense_from ? 2.0 + random() % 3 : 0.5;
        next_frame += static_cast<int64_t>(size / bytes_per_ns * spacing);
      } else {
        TickAt(next_tick + static_cast<int64_t>(random() % 150'000));  // a little late
        collect();
        next_tick += tick_ns;
      }
    }
    uint64_t total = 0, drained = 0;
    for (const Sent& s : sent) {
      total += s.bytes;
      if (s.at > arrivals_end) drained += s.bytes;
    }
    EXPECT_EQ(total, queued);
    for (size_t i = 0; i < sent.size(); ++i) {
      uint64_t window = 0;
      for (size_t j = i; j < sent.size(); ++j) {
        window += sent[j].bytes;
        const double allowed =
            bytes_per_ns * static_cast<double>(sent[j].at - sent[i].at) + k.depth;
        if (static_cast<double>(window) > allowed + 1) {
          ADD_FAILURE() << window << " bytes from " << sent[i].at << " to " << sent[j].at;
          return;
        }
      }
    }
    // The backlog left when the frames stop drains at the rate, up to the last tick's rest.
    const double span = static_cast<double>(sent.back().at - arrivals_end);
    ASSERT_GT(span, 40 * period_ms * 1e6);
    const double rate = static_cast<double>(drained) / span / bytes_per_ns;
    EXPECT_GT(rate, 0.98);
    EXPECT_LT(rate, 1.01);
    sent.clear();
  }
}

void Fill(CRingBuffer& ring, size_t n) {
  const std::vector<uint8_t> bytes = rate_test::Pattern(n);
  uint8_t* room = ring.Reserve(static_cast<uint32_t>(n));
  ASSERT_NE(room, nullptr);
  std::memcpy(room, bytes.data(), n);
  ring.Commit(static_cast<uint32_t>(n));
}

// A peer that takes nothing for the stall limit is dropped at once (and told so); one that
// takes bytes, or has nothing waiting for it, never is. A stream peer takes bytes only by
// acknowledging them: what the system queued for it does not count.
TEST(RateEngineStall, APeerThatTakesNothingForTheLimitIsDropped) {
  struct Case {
    const char* what;
    bool stream;
    uint64_t room;
    size_t queued;
    bool acknowledges;
    bool dropped;
  };
  constexpr uint64_t kAll = std::numeric_limits<uint64_t>::max();
  for (const Case& k : {
           Case{"datagram peer whose socket is full", false, 0, 200000, false, true},
           Case{"datagram peer that takes all", false, kAll, 200000, false, false},
           Case{"idle datagram connection", false, 0, 0, false, false},
           Case{"stream peer that acknowledges nothing", true, kAll, 200000, false, true},
           Case{"stream peer that acknowledges as it goes", true, kAll, 200000, true, false},
           Case{"idle stream connection", true, kAll, 0, false, false},
       }) {
    SCOPED_TRACE(k.what);
    base::SimulatedClock clock;
    rate_test::FakePacketSink sink;
    sink.stream = k.stream;
    sink.room = k.room;
    CRingBuffer ring;
    ring.Resize(500000);
    if (k.queued > 0) Fill(ring, k.queued);
    CountingEngine engine(clock, &sink);
    engine.SetBuffer(&ring);
    auto tick = [&] {
      clock.Advance(std::chrono::milliseconds(100));
      if (k.acknowledges) sink.acknowledged = sink.taken;
      engine.OnTick();
    };
    for (int i = 0; i < 99; ++i) tick();  // 9.9 s
    EXPECT_EQ(engine.disconnects, 0);
    tick();  // 10 s
    tick();
    EXPECT_EQ(engine.disconnects, k.dropped ? 1 : 0);
    EXPECT_EQ(sink.reset, k.dropped);
  }
}

// The early tick: how long until the bucket holds the next write; none when nothing waits or
// the sink was full.
TEST(SendPlan, SaysWhenTheNextWriteIsDue) {
  Pacer pacer;
  pacer.Configure(8'000'000, 1000);  // a byte a microsecond; the bucket holds 2000
  ASSERT_EQ(pacer.depth(), 2000u);
  CRingBuffer ring;
  ring.Resize(10000);
  Fill(ring, 2500);
  {
    SendPlan plan(pacer, ring, nullptr, 1000, 1'000'000'000);
    for (SendPlan::Write w = plan.Next(); w.size > 0; w = plan.Next()) plan.Taken(w.size);
    EXPECT_EQ(ring.total(), 500);
    EXPECT_EQ(plan.NsUntilNext(), 500'000);
  }
  {
    SendPlan plan(pacer, ring, nullptr, 1000, 1'001'000'000);  // 1 ms later: 1000 in the bucket
    const SendPlan::Write w = plan.Next();
    ASSERT_EQ(w.size, 500u);
    plan.Taken(100);  // the sink was full
    EXPECT_EQ(plan.Next().size, 0u);
    EXPECT_EQ(plan.NsUntilNext(), -1);
  }
  {
    SendPlan plan(pacer, ring, nullptr, 1000, 1'002'000'000);
    for (SendPlan::Write w = plan.Next(); w.size > 0; w = plan.Next()) plan.Taken(w.size);
    EXPECT_EQ(ring.total(), 0);
    EXPECT_EQ(plan.NsUntilNext(), -1);
    EXPECT_FALSE(plan.idle());
  }
}

}  // namespace
}  // namespace video
