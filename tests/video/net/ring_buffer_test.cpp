// The ring buffer: its own operations and the two pieces as the control's interface shows them.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <atomic>
#include <cstdlib>
#include <deque>
#include <fstream>
#include <new>
#include <random>
#include <string>

#include "net/ring_buffer.h"
#include "rate_fixture.h"

namespace {

// Address space as /proc/self/status has it, in bytes.
std::size_t AddressSpace() {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);)
    if (line.rfind("VmSize:", 0) == 0) return std::stoull(line.substr(7)) * 1024;
  return 0;
}

// While it lives, new mappings beyond a little more address space fail: a Resize runs out of
// memory on demand.
class AddressSpaceCap {
 public:
  AddressSpaceCap() {
    getrlimit(RLIMIT_AS, &saved_);
    rlimit cap = saved_;
    cap.rlim_cur = AddressSpace() + 64 * 1024;
    setrlimit(RLIMIT_AS, &cap);
  }
  ~AddressSpaceCap() { setrlimit(RLIMIT_AS, &saved_); }

 private:
  rlimit saved_{};
};

}  // namespace

namespace video {
namespace {

using rate_test::Pattern;
using rate_test::RateControl;

std::intptr_t Offset(RateControl& c, std::intptr_t address) {
  return address == 0 ? -1
                      : address - reinterpret_cast<std::intptr_t>(c.impl().ring_buffer().start());
}

TEST(RingBuffer, HundredBytesWithoutRoomAtTheTop) {
  RateControl c;
  c->SetBufferSize(100);
  EXPECT_TRUE(c.Send(Pattern(60)));
  EXPECT_FALSE(c.Send(Pattern(50)));  // 40 free at the top, none at the start
  EXPECT_EQ(c.Buffered(), 60);
  c->Taken(60);
  EXPECT_EQ(c->data1(), 0);
  EXPECT_EQ(c->size1(), 0);
  EXPECT_TRUE(c.Send(Pattern(50)));
  EXPECT_EQ(Offset(c, c->data1()), 0);
  EXPECT_EQ(c->size1(), 50);
}

TEST(RingBuffer, HundredBytesWrapIntoTwoPieces) {
  RateControl c;
  c->SetBufferSize(100);
  std::vector<uint8_t> first = Pattern(60, 1), second = Pattern(45, 2);
  ASSERT_TRUE(c.Send(first));
  c->Taken(50);
  ASSERT_TRUE(c.Send(second));  // 40 at the top are too few; 50 below the read position
  EXPECT_EQ(Offset(c, c->data1()), 50);
  EXPECT_EQ(c->size1(), 10);
  EXPECT_EQ(Offset(c, c->data2()), 0);
  EXPECT_EQ(c->size2(), 45);
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<void*>(c->data1()), first.data() + 50, 10));
  EXPECT_EQ(0, std::memcmp(reinterpret_cast<void*>(c->data2()), second.data(), 45));
  c->Taken(10);
  EXPECT_EQ(Offset(c, c->data1()), 0);
  EXPECT_EQ(c->size1(), 45);
  EXPECT_EQ(c->data2(), 0);
  EXPECT_EQ(c->size2(), 0);
}

TEST(RingBuffer, ZeroCountsAndOversizedSends) {
  RateControl c;
  c->SetBufferSize(100);
  EXPECT_TRUE(c.Send({}));  // a zero-length reservation succeeds while not full
  EXPECT_EQ(c.Buffered(), 0);
  ASSERT_TRUE(c.Send(Pattern(30)));
  std::intptr_t before = c->data1();
  c->Taken(0);
  EXPECT_EQ(c->data1(), before);
  EXPECT_EQ(c->size1(), 30);
  EXPECT_FALSE(c.Send(Pattern(101)));
  ASSERT_TRUE(c.Send(Pattern(70)));  // now full
  EXPECT_FALSE(c.Send({}));
  EXPECT_EQ(c->BufferFilled(), 100);
}

TEST(RingBuffer, TakenBeyondTheDataIsRefused) {
  RateControl c;
  c->SetBufferSize(100);
  ASSERT_TRUE(c.Send(Pattern(40)));
  std::intptr_t data = c->data1();
  for (int32_t size : {41, 1000, -1}) {
    c->Taken(size);
    EXPECT_EQ(c->data1(), data) << size;
    EXPECT_EQ(c->size1(), 40) << size;
    EXPECT_EQ(c->BufferFilled(), 40) << size;
  }
  c->Taken(40);
  c->Taken(1);  // empty buffer
  EXPECT_EQ(c.Buffered(), 0);
  EXPECT_TRUE(c.Send(Pattern(100)));
}

TEST(RingBuffer, FilledPercent) {
  RateControl c;
  EXPECT_EQ(c->BufferFilled(), 0);  // no memory yet
  c->SetBufferSize(300);
  struct Case {
    size_t add;
    int16_t percent;
  };
  for (Case k : {Case{0, 0}, Case{75, 25}, Case{25, 33}, Case{200, 100}}) {
    if (k.add) {
      ASSERT_TRUE(c.Send(Pattern(k.add)));
    }
    EXPECT_EQ(c->BufferFilled(), k.percent) << k.add;
  }
  c->ClearBuffer();
  EXPECT_EQ(c->BufferFilled(), 0);
  EXPECT_EQ(c->data1(), 0);
  EXPECT_TRUE(c.Send(Pattern(300)));
}

TEST(RingBuffer, NewSizeDropsTheData) {
  RateControl c;
  ASSERT_TRUE(c.Send(Pattern(1000)));  // the first Send gives the buffer BufferSize bytes
  EXPECT_EQ(c.impl().ring_buffer().capacity(), 500000u);
  c->SetBufferSize(2000);
  EXPECT_EQ(c.Buffered(), 0);
  EXPECT_EQ(c.impl().ring_buffer().capacity(), 2000u);
}

TEST(RingBuffer, AbandonedReservationAtTheStartIsTakenBack) {
  CRingBuffer b;
  b.Resize(100);
  ASSERT_NE(b.Reserve(60), nullptr);
  b.Commit(60);
  ASSERT_TRUE(b.Consume(50));
  uint8_t* wrapped = b.Reserve(45);  // wraps to the start, then is given up
  EXPECT_EQ(wrapped, b.start());
  uint8_t* top = b.Reserve(40);  // fits at the top again
  EXPECT_EQ(top, b.start() + 60);
  b.Commit(40);
  EXPECT_EQ(b.FirstPiece().size, 50u);
  EXPECT_EQ(b.Size2(), 0u);
  EXPECT_EQ(b.Data2(), b.start());  // wrapped data, empty lower piece
}

TEST(RingBuffer, FailedResizeKeepsTheBuffer) {
  CRingBuffer b;
  b.Resize(100);
  std::vector<uint8_t> bytes = Pattern(60, 4);
  uint8_t* room = b.Reserve(60);
  ASSERT_NE(room, nullptr);
  std::memcpy(room, bytes.data(), bytes.size());
  b.Commit(60);
  {
    AddressSpaceCap cap;
    EXPECT_THROW(b.Resize(777777), std::bad_alloc);
  }
  EXPECT_EQ(b.capacity(), 100u);
  EXPECT_EQ(b.total(), 60);
  CRingBuffer::Piece first = b.FirstPiece();
  ASSERT_EQ(first.size, 60u);
  EXPECT_EQ(std::vector<uint8_t>(first.data, first.data + first.size), bytes);
  ASSERT_EQ(b.Reserve(40), first.data + 60);  // the old memory is still the buffer's
  b.Commit(40);
  EXPECT_EQ(b.FilledPercent(), 100);
  b.Resize(200);
  EXPECT_EQ(b.capacity(), 200u);
  EXPECT_EQ(b.total(), 0);
}

// Random sends and takes against a plain queue: the two pieces always hold exactly the queued
// bytes in order, and the counts never go wrong.
TEST(RingBuffer, RandomTrafficMatchesAQueue) {
  std::mt19937 random(12345);
  for (uint32_t capacity : {1u, 7u, 100u, 4096u}) {
    RateControl c;
    c->SetBufferSize(static_cast<int32_t>(capacity));
    std::deque<uint8_t> model;
    uint8_t next = 0;
    for (int step = 0; step < 20000; ++step) {
      if (random() % 2) {
        size_t n = random() % (capacity + 2);
        std::vector<uint8_t> bytes(n);
        for (auto& b : bytes) b = next++;
        if (c.Send(bytes)) {
          model.insert(model.end(), bytes.begin(), bytes.end());
        } else {
          next = static_cast<uint8_t>(next - n);
        }
      } else {
        int32_t n = static_cast<int32_t>(random() % (model.size() + 3));
        c->Taken(n);
        if (static_cast<size_t>(n) <= model.size()) model.erase(model.begin(), model.begin() + n);
      }
      ASSERT_LE(model.size(), capacity);
      std::vector<uint8_t> seen;
      auto append = [&](std::intptr_t d, int32_t s) {
        ASSERT_GE(s, 0);
        if (s)
          seen.insert(seen.end(), reinterpret_cast<uint8_t*>(d), reinterpret_cast<uint8_t*>(d) + s);
      };
      append(c->data1(), c->size1());
      append(c->data2(), c->size2());
      ASSERT_EQ(seen, std::vector<uint8_t>(model.begin(), model.end())) << "step " << step;
      ASSERT_EQ(c->BufferFilled(),
                static_cast<int16_t>(static_cast<double>(model.size()) / capacity * 100));
    }
  }
}

}  // namespace
}  // namespace video
