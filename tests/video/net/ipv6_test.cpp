// The network controls over IPv6 on ::1, beside IPv4 on the same dual-stack sockets: the
// address type, sockets, a command exchange and ConstantRate streams over UDP and TCP, and a
// receiver that takes bytes only from the family and address it asked.
#include <arpa/inet.h>
#include <net/if.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "command_test_support.h"
#include "host/event_sink.h"
#include "net/host_lookup.h"
#include "net/ip_address.h"
#include "net/ip_socket.h"
#include "net_test_util.h"
#include "rate_fixture.h"

namespace video {
namespace {

using namespace std::chrono_literals;
using rate_test::FreePort;
using rate_test::Pattern;
using rate_test::PumpFor;
using rate_test::PumpUntil;
using rate_test::RateControl;

#define SKIP_WITHOUT_IPV6()          \
  if (!rate_test::HasIPv6Loopback()) \
  GTEST_SKIP() << "this system has no IPv6 (::1 cannot be bound): test skipped"

TEST(IpAddress, ReadsAndShowsBothFamilies) {
  struct Case {
    const char* text;
    bool valid;
    bool ipv4;
    const char* shown;
  } cases[] = {
      {"127.0.0.1", true, true, "127.0.0.1"},
      {"10.1", true, true, "10.0.0.1"},  // as the socket layer reads IPv4
      {"::1", true, false, "::1"},
      {"[::1]", true, false, "::1"},
      {"2001:DB8:0:0::7", true, false, "2001:db8::7"},
      {"::ffff:192.0.2.5", true, true, "192.0.2.5"},  // mapped: the IPv4 address itself
      {"[127.0.0.1]", false, false, ""},
      {"[::1", false, false, ""},
      {"localhost", false, false, ""},
      {"", false, false, ""},
      {"::1]", false, false, ""},
  };
  for (const Case& c : cases) {
    const std::optional<IpAddress> a = IpAddress::Parse(c.text);
    ASSERT_EQ(a.has_value(), c.valid) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->IsIPv4(), c.ipv4) << c.text;
    EXPECT_EQ(a->Family(), c.ipv4 ? AF_INET : AF_INET6) << c.text;
    EXPECT_EQ(a->ToString(), c.shown) << c.text;
  }
  EXPECT_EQ(*IpAddress::Parse("::ffff:127.0.0.1"), IpAddress::FromIPv4(0x7F000001));
  EXPECT_EQ(IpAddress::FromIPv4(0x7F000001).IPv4(), 0x7F000001u);
  EXPECT_EQ(IpAddress::Parse("::1")->IPv4(), 0u);
  EXPECT_NE(*IpAddress::Parse("::1"), IpAddress::FromIPv4(0x7F000001));
  EXPECT_TRUE(IpAddress().IsUnspecified());
  // An IPv6 address cannot go through an IPv4 socket.
  sockaddr_storage out;
  EXPECT_EQ(IpAddress::Parse("::1")->ToSockaddr(AF_INET, 1, &out), 0u);
  EXPECT_EQ(IpAddress::FromIPv4(1).ToSockaddr(AF_INET, 1, &out), sizeof(sockaddr_in));
}

// A link-local address is reachable only through its interface: the zone is read by name or
// number, kept through the socket address both ways, shown, and part of the address.
TEST(IpAddress, KeepsTheZoneOfAScopedIPv6Address) {
  const uint32_t lo = if_nametoindex("lo");
  ASSERT_NE(lo, 0u);
  const std::string lo_number = std::to_string(lo);
  struct Case {
    std::string text;
    bool valid;
    uint32_t scope;
  } cases[] = {
      {"fe80::1%lo", true, lo},
      {"[fe80::1%lo]", true, lo},
      {"fe80::1%" + lo_number, true, lo},
      {"fe80::1", true, 0},
      {"fe80::1%", false, 0},
      {"fe80::1%0", false, 0},
      {"fe80::1%99999999999", false, 0},
      {"fe80::1%no-such-if", false, 0},
      {"::ffff:192.0.2.5%lo", false, 0},  // IPv4 has no zones
      {"127.0.0.1%lo", false, 0},
  };
  for (const Case& c : cases) {
    const std::optional<IpAddress> a = IpAddress::Parse(c.text);
    ASSERT_EQ(a.has_value(), c.valid) << c.text;
    if (!a) continue;
    EXPECT_EQ(a->scope(), c.scope) << c.text;
    EXPECT_EQ(a->ToString(), c.scope ? "fe80::1%lo" : "fe80::1") << c.text;
    sockaddr_storage out;
    ASSERT_EQ(a->ToSockaddr(AF_INET6, 2000, &out), sizeof(sockaddr_in6)) << c.text;
    EXPECT_EQ(reinterpret_cast<sockaddr_in6*>(&out)->sin6_scope_id, c.scope) << c.text;
    EXPECT_EQ(IpAddress::FromSockaddr(reinterpret_cast<sockaddr*>(&out), sizeof(sockaddr_in6)), *a)
        << c.text;
  }
  // The same address through another interface, or through none, is another peer.
  EXPECT_NE(*IpAddress::Parse("fe80::1%lo"), *IpAddress::Parse("fe80::1"));
  EXPECT_NE(*IpAddress::Parse("fe80::1%lo"),
            *IpAddress::Parse("fe80::1%" + std::to_string(lo + 1)));
  EXPECT_EQ(*IpAddress::Parse(IpAddress::Parse("fe80::1%lo")->ToString()),
            *IpAddress::Parse("fe80::1%lo"));
}

TEST(IpSocketV6, DatagramsAndStreamsOverTheIPv6Loopback) {
  SKIP_WITHOUT_IPV6();
  for (const char* host : {"::1", "[::1]"}) {
    const int port = FreePort();
    CIpSocket receiver(CIpSocket::kDatagram), sender(CIpSocket::kDatagram);
    ASSERT_TRUE(receiver.Bind(port));
    ASSERT_TRUE(sender.Connect(host, port)) << host;
    ASSERT_EQ(sender.Write("six", 3), 3);
    char buffer[8];
    IpAddress source;
    ASSERT_EQ(receiver.ReceiveFrom(buffer, sizeof buffer, &source), 3);
    EXPECT_EQ(source.ToString(), "::1");

    CIpSocket listener(CIpSocket::kStream), client(CIpSocket::kStream);
    ASSERT_TRUE(listener.Bind(port));
    ASSERT_TRUE(client.Connect(host, port)) << host;
    CIpSocket accepted = listener.Accept();
    ASSERT_FALSE(accepted.IsInvalid());
    EXPECT_EQ(accepted.PeerAddress(), *IpAddress::Parse("::1"));
    // The same listener serves IPv4 peers, who show as plain IPv4.
    CIpSocket v4(CIpSocket::kStream);
    ASSERT_TRUE(v4.Connect("127.0.0.1", port));
    EXPECT_EQ(listener.Accept().PeerAddress().ToString(), "127.0.0.1");
  }
}

// A connect tries its addresses in order until one takes it, whatever their families, and
// fails with the last one's error when none does.
TEST(IpSocketV6, ConnectTriesTheAddressesInOrder) {
  SKIP_WITHOUT_IPV6();
  const IpAddress v6 = *IpAddress::Parse("::1"), v4 = IpAddress::FromIPv4(0x7F000001);
  for (const bool v4_listens : {true, false}) {
    const int port = FreePort();
    // A listener of one family alone, as a peer without dual-stack sockets has.
    const int fd = v4_listens ? rate_test::BoundSocket(SOCK_STREAM, 0x7F000001, port)
                              : ::socket(AF_INET6, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    if (!v4_listens) {
      int on = 1;
      setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
      sockaddr_storage local;
      const socklen_t length = v6.ToSockaddr(AF_INET6, port, &local);
      ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&local), length), 0);
    }
    ASSERT_EQ(::listen(fd, 4), 0);
    const std::vector<IpAddress> order =
        v4_listens ? std::vector<IpAddress>{v6, v4} : std::vector<IpAddress>{v4, v6};
    CIpSocket client(CIpSocket::kStream);
    CIpSocket::ConnectState state = client.BeginConnect(order, port);
    for (int i = 0; state == CIpSocket::ConnectState::kPending && i < 100; ++i)
      state = client.ContinueConnect(20ms);
    EXPECT_EQ(state, CIpSocket::ConnectState::kConnected) << (v4_listens ? "v4" : "v6");
    const int accepted = ::accept(fd, nullptr, nullptr);
    EXPECT_GE(accepted, 0);
    ::close(accepted);
    ::close(fd);

    // Nobody listens any more: the last address's refusal is the error.
    state = client.BeginConnect(order, port);
    for (int i = 0; state == CIpSocket::ConnectState::kPending && i < 100; ++i)
      state = client.ContinueConnect(20ms);
    EXPECT_EQ(state, CIpSocket::ConnectState::kFailed);
    EXPECT_EQ(client.LastError(), ECONNREFUSED);
  }
}

// A name that resolves to ::1 alone is reached over IPv6, by socket and by command. Only where
// such a name exists (Debian's /etc/hosts has "ip6-localhost").
TEST(IpSocketV6, ANameThatResolvesOnlyToIPv6) {
  SKIP_WITHOUT_IPV6();
  std::string name;
  for (const char* candidate : {"ip6-localhost", "ip6-loopback", "localhost6"})
    if (ResolveAddresses(candidate, SOCK_STREAM) ==
        std::vector<IpAddress>{*IpAddress::Parse("::1")}) {
      name = candidate;
      break;
    }
  if (name.empty()) GTEST_SKIP() << "no name here resolves to ::1 alone: test skipped";
  const int port = FreePort();
  CIpSocket listener(CIpSocket::kStream), client(CIpSocket::kStream);
  ASSERT_TRUE(listener.Bind(port));
  ASSERT_TRUE(client.Connect(name, port)) << name;
  EXPECT_EQ(listener.Accept().PeerAddress().ToString(), "::1");
  CIpSocket receiver(CIpSocket::kDatagram), sender(CIpSocket::kDatagram);
  ASSERT_TRUE(receiver.Bind(port));
  ASSERT_TRUE(sender.Connect(name, port));
  ASSERT_EQ(sender.Write("x", 1), 1);
  char b;
  IpAddress source;
  ASSERT_EQ(receiver.ReceiveFrom(&b, 1, &source), 1);
  EXPECT_EQ(source.ToString(), "::1");
}

// A port held by an IPv6 socket is taken for IPv4 too: binding it fails as before.
TEST(IpSocketV6, APortTakenOverIPv6CannotBeBound) {
  SKIP_WITHOUT_IPV6();
  const int port = FreePort();
  CIpSocket first(CIpSocket::kDatagram), second(CIpSocket::kDatagram);
  ASSERT_TRUE(first.Bind(port));
  EXPECT_FALSE(second.Bind(port));
  EXPECT_EQ(second.LastError(), EADDRINUSE);
}

struct CommandHandler : host::EventSink<_DCommandEvents> {
  explicit CommandHandler(_DCommand& ctrl) : ctrl(ctrl) {}
  void OnCommand(const std::string&, const std::string& txt) override {
    addresses.push_back(ctrl.PeerAddress());
    ctrl.SetAnswer("echo " + txt);
  }
  _DCommand& ctrl;
  std::vector<std::string> addresses;
};

// One listener answers IPv6 and IPv4 peers, and knows each by its own address.
TEST(CommandV6, RoundTripOverTheIPv6Loopback) {
  SKIP_WITHOUT_IPV6();
  command_test::Command server;
  CommandHandler handler(*server.ctrl);
  host::EventConnection connection = host::Connect(server.ctrl, &handler);
  const int16_t port = command_test::FreePort();
  server.ctrl->SetListenPort(port);
  for (const char* host : {"::1", "[::1]", "127.0.0.1"}) {
    const command_test::Reply r = command_test::PumpAsk(host, port, std::string("HI ") + host);
    EXPECT_EQ(r.error, 0) << host << ": " << r.error_text;
    EXPECT_EQ(r.answer, std::string("echo HI ") + host);
  }
  EXPECT_EQ(handler.addresses, (std::vector<std::string>{"::1", "::1", "127.0.0.1"}));
}

void Stream(int16_t type, const std::string& sender_host, const std::string& receiver_host) {
  RateControl sender, receiver;
  const int port = FreePort();
  receiver->SetType(type);
  receiver->SetHost(receiver_host);
  receiver->SetPort(int16_t(port));
  receiver->SetReceiving(true);
  sender->SetType(type);
  sender->SetHost(sender_host);
  sender->SetBlockSize(1024);
  sender->SetDataRate(4000000);
  sender->SetPort(int16_t(port));
  sender->SetSending(true);
  const std::vector<uint8_t> bytes = Pattern(20000);
  for (size_t at = 0; at < bytes.size(); at += 1000) {
    sender.Send(std::vector<uint8_t>(bytes.begin() + at, bytes.begin() + at + 1000));
    PumpFor(2ms);
  }
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= bytes.size(); }))
      << sender_host << " to " << receiver_host << ": " << receiver.received.size();
  EXPECT_EQ(receiver.received, bytes);
  const std::optional<IpAddress> peer = receiver.impl().peer_address();
  ASSERT_TRUE(peer);
  EXPECT_EQ(peer->ToString(), "::1");
}

TEST(ConstantRateV6, StreamsOverUdpAndTcpToTheIPv6Loopback) {
  SKIP_WITHOUT_IPV6();
  for (int16_t type : {UPD, TCP}) {
    SCOPED_TRACE(type == TCP ? "TCP" : "UDP");
    Stream(type, "::1", "::1");
    Stream(type, "[::1]", "[::1]");
    Stream(type, "::1", "");  // a receiver without Host takes from anybody
  }
}

// A receiver that asked ::1 drops what comes from 127.0.0.1 on the same port: the same
// machine over another family is not the server it asked.
TEST(ConstantRateV6, ReceiverTakesOnlyTheFamilyAndAddressItAsked) {
  SKIP_WITHOUT_IPV6();
  RateControl receiver;
  const int port = FreePort();
  receiver->SetHost("::1");
  receiver->SetPort(int16_t(port));
  receiver->SetReceiving(true);
  std::string expected;
  for (int i = 0; i < 20; ++i) {
    CIpSocket forged(CIpSocket::kDatagram), real(CIpSocket::kDatagram);
    ASSERT_TRUE(forged.Connect("127.0.0.1", port));
    ASSERT_TRUE(real.Connect("::1", port));
    const std::string f = "v4 " + std::to_string(i) + ";", r = "v6 " + std::to_string(i) + ";";
    forged.Write(f.data(), int(f.size()));
    real.Write(r.data(), int(r.size()));
    expected += r;
  }
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= expected.size(); }));
  PumpFor(100ms);
  EXPECT_EQ(std::string(receiver.received.begin(), receiver.received.end()), expected);
  receiver->SetReceiving(false);

  // Over TCP a connection from 127.0.0.1 is closed unread; one from ::1 is taken.
  receiver->SetType(TCP);
  receiver.received.clear();
  receiver->SetReceiving(true);
  CIpSocket forged(CIpSocket::kStream), real(CIpSocket::kStream);
  ASSERT_TRUE(forged.Connect("127.0.0.1", port));
  forged.Write("forged", 6);
  char b;
  EXPECT_LE(forged.Read(&b, 1), 0);  // closed by the receiver
  ASSERT_TRUE(real.Connect("[::1]", port));
  real.Write("real", 4);
  ASSERT_TRUE(PumpUntil([&] { return receiver.received.size() >= 4; }));
  EXPECT_EQ(std::string(receiver.received.begin(), receiver.received.end()), "real");
}

}  // namespace
}  // namespace video
