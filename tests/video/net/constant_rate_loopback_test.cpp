// Two ConstantRate controls on loopback: a sender paced by the timer thread and a receiver
// with its receiving thread, both handing their events to this (the application's) thread.
#include <gtest/gtest.h>
#include <sys/socket.h>

#include "net_test_util.h"
#include "rate_fixture.h"
#include "timer/multimedia_timer.h"

namespace video {
namespace {

using namespace std::chrono_literals;
using rate_test::FreePort;
using rate_test::Pattern;
using rate_test::PumpFor;
using rate_test::PumpUntil;
using rate_test::RateControl;
using rate_test::RateEvent;

struct Pair {
  RateControl sender, receiver;
  int port = FreePort();

  // Both on `port` with the given transport; the sender's block takes `period_ms` at its rate.
  void Start(int16_t type, int32_t block, int32_t period_ms, int32_t receiver_block = 0) {
    receiver->SetType(type);
    receiver->SetBlockSize(receiver_block ? receiver_block : block);
    receiver->SetPort(static_cast<int16_t>(port));
    receiver->SetReceiving(true);
    sender->SetType(type);
    sender->SetBlockSize(block);
    sender->SetDataRate(block * 8 * 1000 / period_ms);
    sender->SetPort(static_cast<int16_t>(port));
    sender->SetSending(true);
  }
  // Queues `bytes` in chunks, pumping events while the sender's buffer is full.
  void Feed(const std::vector<uint8_t>& bytes, size_t chunk = 7000) {
    for (size_t at = 0; at < bytes.size();) {
      size_t n = std::min(chunk, bytes.size() - at);
      if (sender->Send(reinterpret_cast<std::intptr_t>(bytes.data() + at),
                       static_cast<int32_t>(n))) {
        at += n;
      } else {
        PumpFor(1ms);
      }
    }
  }
};

bool AllOnThisThread(const RateControl& c) {
  for (const RateEvent& e : c.sink.events)
    if (e.thread != std::this_thread::get_id()) return false;
  return true;
}

TEST(ConstantRateLoopback, ReceiverHoldsExactlyTheBytesSent) {
  for (int16_t type : {int16_t{UPD}, int16_t{TCP}}) {
    Pair p;
    p.Start(type, 8192, 2);
    std::vector<uint8_t> bytes = Pattern(150000, type);
    p.Feed(bytes);
    ASSERT_TRUE(PumpUntil([&] { return p.receiver.received.size() >= bytes.size(); }))
        << "type " << type << ": " << p.receiver.received.size();
    EXPECT_EQ(p.receiver.received, bytes) << "type " << type;
    EXPECT_TRUE(AllOnThisThread(p.receiver));
    EXPECT_GT(p.receiver.sink.Count(RateEvent::kReceive), 0);
    EXPECT_EQ(p.receiver->PeerName(), "localhost");
    p.receiver->SetReceiving(false);
    EXPECT_EQ(p.receiver->PeerName(), "localhost") << "the last sender stays named";
  }
}

// Frames shared between connections and bytes copied into one arrive as one stream, in order.
TEST(ConstantRateLoopback, SharedAndCopiedBytesArriveInOrder) {
  for (int16_t type : {int16_t{UPD}, int16_t{TCP}}) {
    Pair p;
    p.Start(type, 8192, 2);
    std::vector<uint8_t> expected;
    for (int i = 0; i < 40; ++i) {
      std::vector<uint8_t> bytes =
          Pattern(static_cast<size_t>(500 + 397 * i), static_cast<unsigned>(i));
      expected.insert(expected.end(), bytes.begin(), bytes.end());
      if (i % 3 == 2) {
        p.Feed(bytes);
        continue;
      }
      auto shared = std::make_shared<const std::vector<uint8_t>>(std::move(bytes));
      while (!p.sender->SendShared(shared)) PumpFor(1ms);
    }
    ASSERT_TRUE(PumpUntil([&] { return p.receiver.received.size() >= expected.size(); }))
        << "type " << type << ": " << p.receiver.received.size();
    EXPECT_EQ(p.receiver.received, expected) << "type " << type;
  }
}

TEST(ConstantRateLoopback, StreamReceiverAppendsARestartedSender) {
  Pair p;
  p.Start(TCP, 4096, 2);
  std::vector<uint8_t> first = Pattern(20000, 1), second = Pattern(30000, 2);
  p.Feed(first);
  ASSERT_TRUE(PumpUntil([&] { return p.receiver.received.size() >= first.size(); }));
  p.sender->SetSending(false);
  p.sender->SetSending(true);  // a new connection
  p.Feed(second);
  std::vector<uint8_t> both = first;
  both.insert(both.end(), second.begin(), second.end());
  ASSERT_TRUE(PumpUntil([&] { return p.receiver.received.size() >= both.size(); }));
  EXPECT_EQ(p.receiver.received, both);
}

TEST(ConstantRateLoopback, DatagramReceiverWithSmallerBlocksGetsOnlyShortOnes) {
  Pair p;
  p.Start(UPD, 1000, 20, 500);
  // Each piece reaches an idle connection whose bucket has refilled, so it leaves at once
  // as one datagram: the whole blocks are lost, the short piece arrives.
  std::vector<uint8_t> block = Pattern(1000, 1), short_piece = Pattern(400, 2);
  for (const auto* piece : {&block, &short_piece, &block}) {
    p.Feed(*piece);
    ASSERT_TRUE(PumpUntil([&] { return p.sender.Buffered() == 0; }));
    PumpFor(40ms);
  }
  EXPECT_EQ(p.receiver.received, short_piece);
}

TEST(ConstantRateLoopback, DisconnectReachesThisThreadOnceTheStreamReceiverIsGone) {
  Pair p;
  p.Start(TCP, 1000, 2);
  p.Feed(Pattern(3000));
  ASSERT_TRUE(PumpUntil([&] { return p.receiver.received.size() >= 3000; }));
  p.receiver->SetReceiving(false);
  std::vector<uint8_t> more = Pattern(1000);
  ASSERT_TRUE(PumpUntil([&] {
    if (p.sender.Buffered() < 5000) p.sender.Send(more);
    return p.sender.sink.Count(RateEvent::kDisconnect) > 0;
  }));
  EXPECT_FALSE(p.sender->Sending());
  EXPECT_FALSE(p.sender.impl().timer_running());
  EXPECT_TRUE(p.sender.impl().connection().IsInvalid());
  EXPECT_TRUE(AllOnThisThread(p.sender));
  EXPECT_GT(p.sender.Buffered(), 0);  // what was not sent stays buffered
  PumpFor(30ms);
  EXPECT_EQ(p.sender.sink.Count(RateEvent::kDisconnect), 1);
}

TEST(ConstantRateLoopback, OverflowOncePerEpisodeAndNothingLost) {
  Pair p;
  p.receiver->SetBufferSize(10000);
  p.receiver.sink.on_receive = nullptr;                       // the application lags behind
  p.receiver.sink.on_overflow = [&] { p.receiver.Drain(); };  // and catches up when told
  p.Start(TCP, 4000, 1, 1000);
  std::vector<uint8_t> bytes = Pattern(120000, 5);
  p.Feed(bytes);
  ASSERT_TRUE(PumpUntil(
      [&] { return p.receiver.received.size() + p.receiver.Buffered() >= bytes.size(); }));
  p.receiver.Drain();
  EXPECT_EQ(p.receiver.received, bytes);
  EXPECT_GT(p.receiver.sink.Count(RateEvent::kOverflow), 0);
  const auto& events = p.receiver.sink.events;
  for (size_t i = 1; i < events.size(); ++i)
    EXPECT_FALSE(events[i].kind == RateEvent::kOverflow &&
                 events[i - 1].kind == RateEvent::kOverflow)
        << "two overflows without a block between, at event " << i;
  EXPECT_TRUE(AllOnThisThread(p.receiver));
}

TEST(ConstantRateLoopback, DatagramSenderLearnsOfAnUnreachablePort) {
  RateControl sender;  // nobody listens: the system reports the port unreachable
  sender->SetPort(static_cast<int16_t>(FreePort()));
  sender->SetBlockSize(100);
  sender->SetDataRate(100000);  // 8 ms
  sender->SetSending(true);
  std::vector<uint8_t> bytes = Pattern(100);
  ASSERT_TRUE(PumpUntil([&] {
    if (sender.Buffered() == 0) sender.Send(bytes);
    return sender.sink.Count(RateEvent::kDisconnect) > 0;
  }));
  EXPECT_FALSE(sender->Sending());
  EXPECT_FALSE(sender.impl().timer_running());
}

// A Disconnect still on its way when the application stops sending itself is dropped: it
// belongs to a run that has ended.
TEST(ConstantRateLoopback, DisconnectOfAnEndedRunIsDropped) {
  RateControl sender;
  int port = FreePort();
  sender->SetPort(static_cast<int16_t>(port));
  sender->SetBlockSize(100);
  sender->SetDataRate(800000);  // 1 ms
  sender->SetSending(true);
  std::vector<uint8_t> bytes = Pattern(100);
  for (int i = 0; i < 40; ++i) sender.Send(bytes);
  // Ticks fail and post Disconnect while nobody processes events.
  auto end = std::chrono::steady_clock::now() + 5s;
  while (!sender.impl().send_failed() && std::chrono::steady_clock::now() < end)
    std::this_thread::sleep_for(1ms);
  ASSERT_TRUE(sender.impl().send_failed());
  sender->SetSending(false);
  CIpSocket peer(CIpSocket::kDatagram);  // the new run has a listener
  ASSERT_TRUE(peer.Bind(port));
  sender->SetSending(true);
  PumpFor(20ms);
  EXPECT_EQ(sender.sink.Count(RateEvent::kDisconnect), 0);
  EXPECT_TRUE(sender->Sending());
}

// Stopping from inside Receive: nothing is raised or committed afterwards.
TEST(ConstantRateLoopback, StopInsideReceive) {
  Pair p;
  p.receiver.sink.on_receive = [&](std::intptr_t, int32_t) { p.receiver->SetReceiving(false); };
  p.Start(UPD, 1000, 1);
  std::vector<uint8_t> bytes = Pattern(1000);
  ASSERT_TRUE(PumpUntil([&] {
    if (p.sender.Buffered() == 0) p.sender.Send(bytes);
    return p.receiver.sink.Count(RateEvent::kReceive) > 0;
  }));
  int32_t held = p.receiver.Buffered();
  PumpUntil(
      [&] {
        if (p.sender.Buffered() == 0) p.sender.Send(bytes);
        return false;
      },
      50ms);
  EXPECT_FALSE(p.receiver->Receiving());
  EXPECT_EQ(p.receiver.sink.Count(RateEvent::kReceive), 1);
  EXPECT_EQ(p.receiver.Buffered(), held);
  EXPECT_FALSE(p.receiver.impl().HasThread());
}

// The receiving thread waits inside the hand-off (Receive or Overflow) while this thread does
// not process events; stopping or destroying the control releases it and drops the event.
TEST(ConstantRateLoopback, StopWhileTheThreadWaitsInTheHandOff) {
  struct Case {
    int32_t buffer_size;
    bool destroy;
  };
  for (Case k : {Case{500000, false}, Case{100, false}, Case{500000, true}, Case{100, true}}) {
    RateControl r;
    int port = FreePort();
    r->SetBufferSize(k.buffer_size);  // 100 bytes: no room for a block, so Overflow
    r->SetBlockSize(1000);
    r->SetPort(static_cast<int16_t>(port));
    r->SetReceiving(true);
    CIpSocket peer(CIpSocket::kDatagram);
    ASSERT_TRUE(peer.Connect("127.0.0.1", port));
    ASSERT_EQ(peer.Write("datagram", 8), 8);
    std::this_thread::sleep_for(30ms);  // the thread has handed the event over and waits
    int32_t held = r.Buffered();
    if (k.destroy) {
      r.Destroy();
    } else {
      r->SetReceiving(false);
      EXPECT_FALSE(r.impl().HasThread());
    }
    PumpFor(20ms);
    EXPECT_TRUE(r.sink.events.empty()) << k.buffer_size;
    if (!k.destroy) {
      EXPECT_EQ(r.Buffered(), held);
    }
  }
}

// Receivers started and stopped while datagrams and stream connections keep coming.
TEST(ConstantRateLoopback, RepeatedStartAndStopUnderTraffic) {
  for (int16_t type : {int16_t{UPD}, int16_t{TCP}}) {
    Pair p;
    p.Start(type, 2000, 1);
    std::vector<uint8_t> bytes = Pattern(2000);
    for (int round = 0; round < 15; ++round) {
      PumpUntil(
          [&] {
            if (p.sender.Buffered() < 8000) p.sender.Send(bytes);
            if (!p.sender->Sending()) p.sender->SetSending(true);  // a stream sender may be cut off
            return false;
          },
          10ms);
      p.receiver->SetReceiving(false);
      p.receiver->SetReceiving(true);
    }
    EXPECT_TRUE(p.receiver->Receiving());
  }
}

TEST(ConstantRateLoopback, ResolutionHoldsWhileAnyControlSends) {
  auto& timer = kit::MultimediaTimer::Instance();
  int port = FreePort();
  CIpSocket sink(CIpSocket::kDatagram);
  ASSERT_TRUE(sink.Bind(port));
  {
    RateControl steady;
    steady->SetPort(static_cast<int16_t>(port));
    steady->SetSending(true);
    for (int i = 0; i < 20; ++i) {
      RateControl other;
      other->SetPort(static_cast<int16_t>(port));
      other->SetSending(true);
      other->SetSending(false);
      other->SetSending(true);
      ASSERT_TRUE(timer.ResolutionRaised());
    }
    EXPECT_TRUE(timer.ResolutionRaised());
  }
  EXPECT_FALSE(timer.ResolutionRaised());
}

}  // namespace
}  // namespace video
