// A system without IPv6: a seccomp filter makes every IPv6 socket fail as a kernel built
// without it does (EAFNOSUPPORT), for the whole of this test program. Listeners then fall back
// to IPv4 and everything works over IPv4 as before; an IPv6 address fails to connect cleanly.
#include <linux/audit.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/socket.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

#include <gtest/gtest.h>

#include "command_test_support.h"
#include "host/event_sink.h"
#include "net/ip_socket.h"
#include "net_test_util.h"
#include "rate_fixture.h"

namespace video {
namespace {

using rate_test::FreePort;
using rate_test::Pattern;
using rate_test::PumpFor;
using rate_test::PumpUntil;
using rate_test::RateControl;

bool SwitchIPv6Off() {
  sock_filter filter[] = {
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, nr)),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_socket, 0, 3),
      BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(seccomp_data, args[0])),
      BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, AF_INET6, 0, 1),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EAFNOSUPPORT & SECCOMP_RET_DATA)),
      BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
  };
  sock_fprog program{static_cast<unsigned short>(std::size(filter)), filter};
  if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0) return false;
  // Every thread of the process, those already running included.
  return syscall(__NR_seccomp, SECCOMP_SET_MODE_FILTER, SECCOMP_FILTER_FLAG_TSYNC, &program) == 0;
}

class NoIPv6 : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { filtered_ = SwitchIPv6Off(); }
  void SetUp() override {
    if (!filtered_) GTEST_SKIP() << "seccomp filters are not available here: test skipped";
    ASSERT_LT(::socket(AF_INET6, SOCK_DGRAM, 0), 0);
    ASSERT_EQ(errno, EAFNOSUPPORT);
  }
  static bool filtered_;
};
bool NoIPv6::filtered_ = false;

TEST_F(NoIPv6, SocketsFallBackToIPv4) {
  EXPECT_FALSE(rate_test::HasIPv6Loopback());  // what IPv6 tests skip on
  const int port = FreePort();
  CIpSocket receiver(CIpSocket::kDatagram), sender(CIpSocket::kDatagram);
  ASSERT_TRUE(receiver.Bind(port)) << receiver.LastError();
  EXPECT_EQ(receiver.LocalPort(), port);
  ASSERT_TRUE(sender.Connect("127.0.0.1", port));
  ASSERT_EQ(sender.Write("v4", 2), 2);
  char buffer[4];
  IpAddress source;
  ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, &source), 2);
  EXPECT_EQ(source.ToString(), "127.0.0.1");

  CIpSocket listener(CIpSocket::kStream), client(CIpSocket::kStream);
  ASSERT_TRUE(listener.Bind(port)) << listener.LastError();
  ASSERT_TRUE(client.Connect("localhost", port));
  EXPECT_EQ(listener.Accept().PeerAddress().ToString(), "127.0.0.1");
  // A port taken is still refused as taken, not passed over.
  CIpSocket again(CIpSocket::kStream);
  EXPECT_FALSE(again.Bind(port));
  EXPECT_EQ(again.LastError(), EADDRINUSE);
  // An IPv6 address fails to connect with the system's error.
  CIpSocket v6(CIpSocket::kStream);
  EXPECT_FALSE(v6.Connect("[::1]", port));
  EXPECT_EQ(v6.LastError(), EAFNOSUPPORT);
}

struct Echo : host::EventSink<_DCommandEvents> {
  explicit Echo(_DCommand& ctrl) : ctrl(ctrl) {}
  void OnCommand(const std::string&, const std::string& txt) override {
    ctrl.SetAnswer(ctrl.PeerAddress() + " " + txt);
  }
  _DCommand& ctrl;
};

TEST_F(NoIPv6, CommandsAndStreamsOverIPv4) {
  command_test::Command server;
  Echo echo(*server.ctrl);
  host::EventConnection connection = host::Connect(server.ctrl, &echo);
  const int16_t port = command_test::FreePort();
  server.ctrl->SetListenPort(port);
  EXPECT_EQ(command_test::PumpAsk("localhost", port, "HI").answer, "127.0.0.1 HI");
  EXPECT_EQ(command_test::PumpAsk("::1", port, "HI").error, 1601);

  for (int16_t type : {UPD, TCP}) {
    RateControl sender, receiver;
    const int stream_port = FreePort();
    receiver->SetType(type);
    receiver->SetHost("localhost");
    receiver->SetPort(int16_t(stream_port));
    receiver->SetReceiving(true);
    sender->SetType(type);
    sender->SetHost("127.0.0.1");
    sender->SetBlockSize(1024);
    sender->SetDataRate(4000000);
    sender->SetPort(int16_t(stream_port));
    sender->SetSending(true);
    const std::vector<uint8_t> bytes = Pattern(8000);
    sender.Send(bytes);
    ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= bytes.size(); }));
    EXPECT_EQ(receiver.received, bytes);
  }
}

}  // namespace
}  // namespace video
