// ConstantRate among peers that misbehave, on loopback: a stream receiver that stops reading,
// a receiver whose accept queue is full, and hosts nobody asked that send datagrams or
// connect to a receive port. None of them may hold up the other streams of the process or
// get a byte into a receiver's buffer.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QTimer>

#include <gtest/gtest.h>

#include "jumping_clock.h"
#include "net_test_util.h"
#include "rate_fixture.h"

namespace video {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using rate_test::BoundSocket;
using rate_test::DatagramWatch;
using rate_test::FreePort;
using rate_test::Pattern;
using rate_test::PumpFor;
using rate_test::PumpUntil;
using rate_test::RateControl;
using rate_test::RateEvent;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kOtherLoopback = 0x7F000002;  // loopback too, but not the server asked

void StartSending(RateControl& c, int16_t type, int port, int32_t block, int32_t period_ms) {
  c->SetType(type);
  c->SetHost("127.0.0.1");
  c->SetBlockSize(block);
  c->SetDataRate(block * 8 * 1000 / period_ms);
  c->SetPort(static_cast<int16_t>(port));
  c->SetSending(true);
}

TEST(HostilePeer, StuckStreamReceiverHoldsUpNoOtherStreamAndIsDropped) {
  // A receiver that accepts nothing and reads nothing, with a small window: its connection
  // soon takes no more bytes.
  const int stuck = BoundSocket(SOCK_STREAM, kLoopback, FreePort());
  int small = 4096;
  setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(listen(stuck, 4), 0);
  DatagramWatch udp;

  rate_test::JumpingClock clock;
  RateControl to_stuck(clock), to_udp;
  StartSending(to_stuck, TCP, rate_test::PortOf(stuck), 8192, 2);
  StartSending(to_udp, UPD, udp.port(), 1024, 2);
  const std::vector<uint8_t> big = Pattern(8192), small_chunk = Pattern(1024, 3);
  // Both streams go on for `most`, or until the stuck one is dropped when `until_dropped`.
  auto run = [&](std::chrono::milliseconds most, bool until_dropped) {
    const auto begin = Clock::now();
    while (Clock::now() - begin < most &&
           !(until_dropped && to_stuck.sink.Count(RateEvent::kDisconnect) > 0)) {
      to_stuck.Send(big);
      to_udp.Send(small_chunk);
      PumpFor(2ms);
    }
  };
  // Not dropped at its first full buffer: only once it took nothing for the stall limit.
  run(2s, true);
  EXPECT_EQ(to_stuck.sink.Count(RateEvent::kDisconnect), 0);
  clock.Jump(CRateEngine::kStallLimit);
  run(10s, true);
  ASSERT_EQ(to_stuck.sink.Count(RateEvent::kDisconnect), 1)
      << "the stuck receiver was never dropped";
  run(500ms, false);
  EXPECT_EQ(to_stuck.sink.Count(RateEvent::kDisconnect), 1);
  EXPECT_FALSE(to_stuck->Sending());
  EXPECT_GT(udp.count(), 400);
  EXPECT_LE(udp.longest_gap(), 1s) << "the stuck receiver held up the other stream";
  EXPECT_EQ(to_udp.sink.Count(RateEvent::kDisconnect), 0);
  close(stuck);
}

TEST(HostilePeer, ConnectToAFullAcceptQueueKeepsEventsGoingAndFailsInTime) {
  rate_test::FullListener full;
  ASSERT_TRUE(full.full()) << "could not fill the accept queue";
  DatagramWatch udp;
  rate_test::JumpingClock clock;
  RateControl other, hung(clock);
  StartSending(other, UPD, udp.port(), 1024, 2);
  // The thread's events (a capture timer, say) go on while the connect waits; once they have
  // shown it, the connect's clock is put past its deadline.
  int timer_ticks = 0;
  QTimer timer;
  QObject::connect(&timer, &QTimer::timeout, [&] {
    if (++timer_ticks == 100) clock.Jump(CIpSocket::kConnectTimeout);
    other.Send(Pattern(1024));
  });
  timer.start(2);
  const auto begin = Clock::now();
  try {
    StartSending(hung, TCP, full.port(), 8192, 10);
    FAIL() << "connected to a full accept queue";
  } catch (const com::ControlError& e) {
    EXPECT_EQ(e.number(), 1401);
    EXPECT_EQ(std::string(e.what()), "Unable to Connect (error=" + std::to_string(ETIMEDOUT) + ")");
  }
  EXPECT_LT(Clock::now() - begin, CIpSocket::kConnectTimeout);  // the deadline is on its clock
  EXPECT_FALSE(hung->Sending());
  EXPECT_GE(timer_ticks, 100);  // a blocked thread would have run none
  EXPECT_GT(udp.count(), 50);
  EXPECT_LE(udp.longest_gap(), 1s);
}

// Sends `text` from `from`:any to 127.0.0.1:`port` over `type`; for a stream, what the peer
// did with the connection: true when it closed it unread.
void SendFrom(int type, uint32_t from, int port, const std::string& text) {
  const int fd = BoundSocket(type, from);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(kLoopback);
  ASSERT_EQ(sendto(fd, text.data(), text.size(), MSG_NOSIGNAL, reinterpret_cast<sockaddr*>(&to),
                   sizeof to),
            ssize_t(text.size()));
  close(fd);
}

TEST(HostilePeer, ReceiverTakesDatagramsOnlyFromTheServerItAsked) {
  RateControl receiver;
  const int port = FreePort();
  receiver->SetHost("127.0.0.1");
  receiver->SetPort(static_cast<int16_t>(port));
  receiver->SetReceiving(true);
  std::string expected;
  for (int i = 0; i < 25; ++i) {
    SendFrom(SOCK_DGRAM, kOtherLoopback, port, "forged " + std::to_string(i) + ";");
    const std::string real = "real " + std::to_string(i) + ";";
    SendFrom(SOCK_DGRAM, kLoopback, port, real);
    expected += real;
  }
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= expected.size(); }));
  PumpFor(100ms);
  EXPECT_EQ(std::string(receiver.received.begin(), receiver.received.end()), expected);
  receiver->SetReceiving(false);

  // Without a Host the receiver takes datagrams from anybody, as it always did.
  receiver->SetHost("");
  receiver.received.clear();
  receiver->SetReceiving(true);
  SendFrom(SOCK_DGRAM, kOtherLoopback, port, "anybody");
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= 7; }));
}

TEST(HostilePeer, StreamReceiverAcceptsOnlyAConnectionFromTheServerItAsked) {
  RateControl receiver;
  const int port = FreePort();
  receiver->SetType(TCP);
  receiver->SetHost("127.0.0.1");
  receiver->SetPort(static_cast<int16_t>(port));
  receiver->SetReceiving(true);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(kLoopback);
  // The attacker is first in the queue, the server second.
  const int attacker = BoundSocket(SOCK_STREAM, kOtherLoopback);
  ASSERT_EQ(connect(attacker, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(send(attacker, "forged", 6, MSG_NOSIGNAL), 6);
  const int server = BoundSocket(SOCK_STREAM, kLoopback);
  ASSERT_EQ(connect(server, reinterpret_cast<sockaddr*>(&to), sizeof to), 0);
  ASSERT_EQ(send(server, "real", 4, MSG_NOSIGNAL), 4);
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= 4; }));
  PumpFor(100ms);
  EXPECT_EQ(std::string(receiver.received.begin(), receiver.received.end()), "real");
  // The attacker's connection was closed without a byte read.
  pollfd p{attacker, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 2000), 1);
  char b;
  EXPECT_LE(recv(attacker, &b, 1, 0), 0);
  close(attacker);
  close(server);
}

}  // namespace
}  // namespace video
