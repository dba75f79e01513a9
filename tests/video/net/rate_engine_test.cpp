// The pacing engine: the period rule and what one tick sends, driven tick by tick into a
// datagram socket so every write shows as one datagram.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "net/rate_engine.h"
#include "net_test_util.h"
#include "rate_fixture.h"

namespace video {
namespace {

TEST(RateEngine, PeriodTable) {
  struct Case {
    uint32_t block, rate, period;
  };
  for (Case k : {Case{8192, 300000, 218}, Case{8192, 400000, 163}, Case{8192, 1000000, 65},
                 Case{8192, 10000000, 6}, Case{100, 1000000, 0}, Case{60000, 480000000, 1}}) {
    CRateEngine engine;
    ASSERT_TRUE(engine.SetBlockSize(k.block));
    ASSERT_TRUE(engine.SetDataRate(k.rate));
    EXPECT_EQ(engine.period(), k.period) << k.block << " bytes at " << k.rate;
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

TEST(RateEngine, ZeroPeriodCannotStart) {
  CRateEngine engine;
  engine.SetBlockSize(100);
  engine.SetDataRate(1000000);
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

  CRingBuffer buffer_;
  CRateEngine engine_;
  CIpSocket receiver_{CIpSocket::kDatagram};
};

TEST_F(TickTest, BlocksThenTheRestThenNothing) {
  buffer_.Resize(500000);
  std::vector<uint8_t> bytes = rate_test::Pattern(20000);
  Queue(bytes);
  std::vector<size_t> sizes;
  std::vector<uint8_t> joined;
  for (int tick = 0; tick < 4; ++tick) {
    engine_.OnTick();
    auto grams = Datagrams();
    size_t sent = 0;
    for (auto& g : grams) {
      sent += g.size();
      joined.insert(joined.end(), g.begin(), g.end());
    }
    sizes.push_back(sent);
  }
  EXPECT_EQ(sizes, (std::vector<size_t>{8192, 8192, 3616, 0}));
  EXPECT_EQ(joined, bytes);
  EXPECT_EQ(buffer_.total(), 0);
}

TEST_F(TickTest, BlockOverTheTopGoesOutInTwoWrites) {
  buffer_.Resize(100);
  engine_.SetBlockSize(30);
  std::vector<uint8_t> upper = rate_test::Pattern(90, 3), lower = rate_test::Pattern(20, 9);
  Queue(upper);
  ASSERT_TRUE(buffer_.Consume(80));  // 80..89 left at the top
  Queue(lower);                      // no room above, so it goes to the start
  ASSERT_EQ(buffer_.FirstPiece().size, 10u);
  engine_.OnTick();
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
  engine_.OnTick();  // 10 at the top go out; 15 below are fewer than the 20 still due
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
  engine_.OnTick();
  EXPECT_EQ(buffer_.total(), 70000);  // nothing leaves before the system accepted it
  EXPECT_TRUE(Datagrams().empty());
  engine_.SetBlockSize(1000);
  engine_.OnTick();  // muted until the next start
  EXPECT_EQ(buffer_.total(), 70000);
}

}  // namespace
}  // namespace video
