// The pacing engine: the period rule and what one tick sends, driven tick by tick on a
// simulated clock into a datagram socket so every write shows as one datagram.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <random>

#include "net/rate_engine.h"
#include "net_test_util.h"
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

class TickTest : public ::testing::Test {
 protected:
  void SetUp() override {
    int port = rate_test::FreePort();
    ASSERT_TRUE(receiver_.Bind(port));
    engine_.SetBuffer(&buffer_);
    engine_.connection().SetType(CIpSocket::kDatagram);
    ASSERT_TRUE(engine_.connection().Connect("127.0.0.1", port));
  }
  void Queue(const std::vector<uint8_t>& bytes) {
    uint8_t* room = buffer_.Reserve(static_cast<uint32_t>(bytes.size()));
    ASSERT_NE(room, nullptr);
    std::memcpy(room, bytes.data(), bytes.size());
    buffer_.Commit(static_cast<uint32_t>(bytes.size()));
  }
  // The datagrams written so far, in order.
  std::vector<std::vector<uint8_t>> Datagrams() {
    std::vector<std::vector<uint8_t>> out;
    std::vector<uint8_t> buffer(70000);
    for (;;) {
      int n = receiver_.ReceiveFrom(buffer.data(), static_cast<int>(buffer.size()), nullptr,
                                    MSG_DONTWAIT);
      if (n < 0) return out;
      out.emplace_back(buffer.begin(), buffer.begin() + n);
    }
  }

  // One tick `ms` milliseconds of the simulated clock after the previous one.
  void TickAfter(double ms) {
    now_ns_ += static_cast<int64_t>(ms * 1e6);
    engine_.OnTickAt(now_ns_);
  }

  int64_t now_ns_ = 1'000'000'000;
  CRingBuffer buffer_;
  CRateEngine engine_;
  CIpSocket receiver_{CIpSocket::kDatagram};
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
  // A datagram larger than any the system takes fails the write.
  buffer_.Resize(100000);
  engine_.SetBlockSize(70000);
  Queue(rate_test::Pattern(70000));
  TickAfter(1000);
  EXPECT_EQ(buffer_.total(), 70000);  // nothing leaves before the system accepted it
  EXPECT_TRUE(Datagrams().empty());
  engine_.SetBlockSize(1000);
  TickAfter(1000);  // muted until the next start
  EXPECT_EQ(buffer_.total(), 70000);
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
        sent.push_back({now_ns_, g.size()});
      }
    };
    // Frames of a tenth to three blocks: sparse for a hundred ticks (the connection often
    // idle), then at twice the rate for a hundred, then none while the backlog drains.
    const int64_t start = now_ns_, tick_ns = static_cast<int64_t>(period_ms * 1e6);
    const int64_t dense_from = start + 100 * tick_ns, arrivals_end = start + 200 * tick_ns;
    int64_t next_frame = start, next_tick = start + tick_ns;
    uint64_t queued = 0;
    while (next_frame < arrivals_end || buffer_.total() > 0) {
      if (next_frame < arrivals_end && next_frame <= next_tick) {
        now_ns_ = next_frame;
        const auto size = static_cast<uint32_t>(k.block / 10 + random() % (3 * k.block));
        const bool idle = buffer_.total() == 0;
        Queue(rate_test::Pattern(size));
        queued += size;
        if (idle) engine_.OnTickAt(now_ns_);  // the kick
        collect();
        const double spacing = next_frame < dense_from ? 2.0 + random() % 3 : 0.5;
        next_frame += static_cast<int64_t>(size / bytes_per_ns * spacing);
      } else {
        now_ns_ = next_tick + static_cast<int64_t>(random() % 150'000);  // a little late
        engine_.OnTickAt(now_ns_);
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

}  // namespace
}  // namespace video
