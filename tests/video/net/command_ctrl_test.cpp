// The Command control over loopback: exchanges, errors, the listener's life, lookups.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <future>
#include <map>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "command_test_support.h"
#include "jumping_clock.h"
#include "net/host_lookup.h"
#include "net/ip_address.h"
#include "net_test_util.h"

namespace {

using command_test::Command;
using command_test::FreePort;
using command_test::PumpAsk;
using command_test::PumpUntilDone;
using command_test::Reply;

// Records commands and answers each as `respond` says.
struct Handler : host::EventSink<video::_DCommandEvents> {
  explicit Handler(Command& server) : server(server) {}
  void OnCommand(const std::string& peer_name, const std::string& txt) override {
    peers.push_back(peer_name);
    commands.push_back(txt);
    answer_seen_at_start.push_back(server.ctrl->Answer());
    if (respond) respond(txt);
  }
  Command& server;
  std::function<void(const std::string&)> respond;
  std::vector<std::string> peers, commands, answer_seen_at_start;
};

struct Server {
  explicit Server(const base::Clock& clock = base::Clock::Steady())
      : command(clock), handler(command), connection(host::Connect(command.ctrl, &handler)) {
    port = FreePort();
    command.ctrl->SetListenPort(port);
  }
  video::_DCommand* operator->() { return command.ctrl.get(); }
  Command command;
  Handler handler;
  host::EventConnection connection;
  int16_t port = 0;
};

bool ResolvesToLoopback(const std::string& name) {
  for (uint32_t a : video::ResolveIPv4(name))
    if (a == 0x7F000001) return true;
  return false;
}

TEST(CommandCtrlTest, SendCommandReturnsTheHandlersAnswer) {
  Server server;
  const std::string answers[] = {"OK", "", "Größe geändert: ÄÖÜ äöü ß €", "Zeile 1\r\nZeile 2"};
  for (const std::string& answer : answers) {
    server->SetAnswer("stale");
    server.handler.respond = [&](const std::string&) {
      if (!answer.empty()) server->SetAnswer(answer);
    };
    const Reply r = PumpAsk("localhost", server.port, "START 3000, 1, 300000");
    EXPECT_EQ(r.error, 0) << r.error_text;
    EXPECT_EQ(r.answer, answer);
  }
  ASSERT_EQ(server.handler.commands.size(), std::size(answers));
  for (size_t i = 0; i < std::size(answers); ++i) {
    EXPECT_EQ(server.handler.commands[i], "START 3000, 1, 300000");
    EXPECT_EQ(server.handler.answer_seen_at_start[i], "");  // emptied before each command
    EXPECT_TRUE(ResolvesToLoopback(server.handler.peers[i])) << server.handler.peers[i];
    EXPECT_EQ(server.handler.peers[i].find(' '), std::string::npos);
  }
}

// Texts are Windows-1252 on the wire, one byte per umlaut.
TEST(CommandCtrlTest, WireTextIsWindows1252) {
  Server server;
  server.handler.respond = [&](const std::string&) { server->SetAnswer("Größe €"); };
  const std::string received = PumpUntilDone<std::string>([&] {
    video::CIpSocket socket(video::CIpSocket::kStream);
    EXPECT_TRUE(socket.Connect("127.0.0.1", server.port));
    const char command[] = "\xC4nderung\x00Rest";
    socket.Write(command, sizeof command - 1);
    char buffer[100];
    const int n = socket.Read(buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? size_t(n) : 0);
  });
  EXPECT_EQ(received,
            "Gr\xF6\xDF"
            "e \x80");
  ASSERT_EQ(server.handler.commands.size(), 1u);
  EXPECT_EQ(server.handler.commands[0], "Änderung");  // up to the first zero byte
}

// A peer whose address has no name is raised with its dotted address, so that a program can
// connect back to it.
// A connection to the loopback listener from a given local address (127.0.0.2 is loopback,
// but not "localhost"); invalid when it failed.
base::UniqueFd ConnectFrom(uint32_t local_address, int16_t port) {
  base::UniqueFd fd(rate_test::BoundSocket(SOCK_STREAM, local_address));
  sockaddr_in remote{};
  remote.sin_family = AF_INET;
  remote.sin_addr.s_addr = htonl(0x7F000001);
  remote.sin_port = htons(uint16_t(port));
  if (fd && ::connect(fd.get(), reinterpret_cast<sockaddr*>(&remote), sizeof remote) != 0)
    fd.Reset();
  return fd;
}

// One exchange from a given local address.
std::string AskFrom(uint32_t local_address, int16_t port, const std::string& txt) {
  const base::UniqueFd fd = ConnectFrom(local_address, port);
  std::string out;
  if (fd && ::send(fd.get(), txt.data(), txt.size(), 0) == ssize_t(txt.size())) {
    char buffer[64];
    const ssize_t n = ::recv(fd.get(), buffer, sizeof buffer, 0);
    if (n > 0) out.assign(buffer, size_t(n));
  }
  return out;
}

std::string NameOrAddress(uint32_t address, const std::string& dotted) {
  const std::string reverse = video::CIpSocket::HostNameOf(video::IpAddress::FromIPv4(address));
  return reverse.empty() ? dotted : reverse.substr(0, reverse.find(' '));
}

TEST(CommandCtrlTest, PeerWithoutNameIsItsAddress) {
  const uint32_t peer_address = 0x7F000002;
  const std::string expected = NameOrAddress(peer_address, "127.0.0.2");
  Server server;
  server.handler.respond = [&](const std::string&) { server->SetAnswer("ok"); };
  const std::string answer =
      PumpUntilDone<std::string>([&] { return AskFrom(peer_address, server.port, "HI"); });
  ASSERT_EQ(answer, "ok");
  ASSERT_EQ(server.handler.peers.size(), 1u);
  EXPECT_EQ(server.handler.peers[0], expected);
}

TEST(CommandCtrlTest, PeersNamedAndUnnamedAllReachTheHandlerWithTheirNames) {
  // A named peer's commands take the short way once its name is known, an unnamed one's
  // wait for the resolver each time: all of them arrive once, each with its own peer.
  const std::vector<std::pair<uint32_t, std::string>> peers = {{0x7F000001, "127.0.0.1"},
                                                               {0x7F000002, "127.0.0.2"}};
  std::map<std::string, std::string> expected;  // command -> peer name
  Server server;
  server.handler.respond = [&](const std::string& txt) { server->SetAnswer("ok " + txt); };
  const std::vector<std::string> answers = PumpUntilDone<std::vector<std::string>>([&] {
    std::vector<std::future<std::string>> asks;
    for (int round = 0; round < 10; ++round)
      for (const auto& [address, dotted] : peers) {
        const std::string txt = "NOTIFY " + std::to_string(round) + " " + dotted;
        expected[txt] = NameOrAddress(address, dotted);
        asks.push_back(std::async(std::launch::async, [&, address = address, txt] {
          return AskFrom(address, server.port, txt);
        }));
      }
    std::vector<std::string> out;
    for (auto& a : asks) out.push_back(a.get());
    return out;
  });
  ASSERT_EQ(server.handler.commands.size(), expected.size());
  std::map<std::string, std::string> seen;
  for (size_t i = 0; i < server.handler.commands.size(); ++i)
    seen[server.handler.commands[i]] = server.handler.peers[i];
  EXPECT_EQ(seen, expected);
  for (const std::string& answer : answers) EXPECT_EQ(answer.substr(0, 3), "ok ");
}

TEST(CommandCtrlTest, UnableToConnect) {
  const int16_t nobody = FreePort();
  for (const std::string& host : {std::string("127.0.0.1"), std::string("no-such-host.invalid")}) {
    const Reply r = PumpAsk(host, nobody, "HELLO");
    EXPECT_EQ(r.error, 1601) << host;
    EXPECT_EQ(r.error_text, "Unable to Connect") << host;
  }
}

TEST(CommandCtrlTest, LongCommandIsCutToOneRead) {
  Server server;
  std::string command(2500, 'x');
  for (size_t i = 0; i < command.size(); ++i) command[i] = char('a' + i % 26);
  const Reply r = PumpAsk("127.0.0.1", server.port, command);
  EXPECT_EQ(r.error, 0);
  ASSERT_EQ(server.handler.commands.size(), 1u);
  EXPECT_EQ(server.handler.commands[0], command.substr(0, 2000));
}

TEST(CommandCtrlTest, CommandsAtOnceAreHandledOneAfterTheOther) {
  Server server;
  int depth = 0, max_depth = 0;
  server.handler.respond = [&](const std::string& txt) {
    max_depth = std::max(max_depth, ++depth);
    server->SetAnswer("answer to " + txt);
    --depth;
  };
  auto results = PumpUntilDone<std::vector<Reply>>([&] {
    std::vector<std::future<Reply>> asks;
    for (int i = 0; i < 4; ++i)
      asks.push_back(command_test::AskLater("127.0.0.1", server.port, "CMD " + std::to_string(i)));
    std::vector<Reply> out;
    for (auto& a : asks) out.push_back(a.get());
    return out;
  });
  for (int i = 0; i < 4; ++i) EXPECT_EQ(results[i].answer, "answer to CMD " + std::to_string(i));
  EXPECT_EQ(server.handler.commands.size(), 4u);
  EXPECT_EQ(max_depth, 1);
}

// More connections at once than the listener takes into its care: those in the backlog wait
// their turn, and every one gets its own answer. Commands of separate connections have no order
// of their own: the listener may accept one before its peer has written and read the next first.
TEST(CommandCtrlTest, ABurstBeyondTheConnectionLimitIsAllAnswered) {
  Server server;
  server.handler.respond = [&](const std::string& txt) { server->SetAnswer("ok " + txt); };
  constexpr size_t kBurst = video::CCommandCtrl::kMaxConnections + 36;
  // Sent before this thread handles anything, so the listener's room runs out.
  std::vector<video::CIpSocket> peers(kBurst);
  for (size_t i = 0; i < kBurst; ++i) {
    ASSERT_TRUE(peers[i].Connect("127.0.0.1", server.port));
    const std::string txt = "NOTIFY " + std::to_string(3000 + i) + ",0";
    ASSERT_EQ(peers[i].Write(txt.data(), int(txt.size())), int(txt.size()));
  }
  const std::vector<std::string> answers = PumpUntilDone<std::vector<std::string>>([&] {
    std::vector<std::string> out;
    for (auto& peer : peers) {
      char b[64];
      const int n = peer.Read(b, sizeof b);
      out.emplace_back(b, size_t(std::max(n, 0)));
    }
    return out;
  });
  std::vector<std::string> sent;
  for (size_t i = 0; i < kBurst; ++i) {
    sent.push_back("NOTIFY " + std::to_string(3000 + i) + ",0");
    EXPECT_EQ(answers[i], "ok " + sent.back());
  }
  std::vector<std::string> handled = server.handler.commands;
  std::ranges::sort(sent);
  std::ranges::sort(handled);
  EXPECT_EQ(handled, sent);  // each one once
}

TEST(CommandCtrlTest, UnableToBindAPortHeldElsewhere) {
  video::CIpSocket holder(video::CIpSocket::kStream);
  const int16_t port = FreePort();
  ASSERT_TRUE(holder.Bind(port));
  Command c;
  try {
    c.ctrl->SetListenPort(port);
    FAIL() << "no error";
  } catch (const com::ControlError& e) {
    EXPECT_EQ(e.number(), 1602);
    EXPECT_EQ(std::string(e.what()), "Unable to Bind");
    EXPECT_EQ(e.status(), com::HResult(0x800A0642));
  }
  EXPECT_EQ(c.ctrl->ListenPort(), port);  // keeps the value that failed
  holder.Close();
  // Not listening: nobody answers there.
  EXPECT_EQ(PumpAsk("127.0.0.1", port, "X").error, 1601);
}

TEST(CommandCtrlTest, ListenPortChanges) {
  Command idle;
  idle.ctrl->SetListenPort(0);  // does nothing
  EXPECT_EQ(idle.ctrl->ListenPort(), 0);

  Server server;
  server.handler.respond = [&](const std::string&) { server->SetAnswer("da"); };
  server->SetListenPort(server.port);  // the same port again restarts the listener
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "A").answer, "da");
  server->SetListenPort(server.port);
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "B").answer, "da");

  const int16_t old_port = server.port;
  server.port = FreePort();
  server->SetListenPort(server.port);
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "C").answer, "da");
  EXPECT_EQ(PumpAsk("127.0.0.1", old_port, "D").error, 1601);

  server->SetListenPort(0);
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "E").error, 1601);
  EXPECT_EQ(server.handler.commands, (std::vector<std::string>{"A", "B", "C"}));
}

// Stopping from inside the handler releases the listener, which then sends no answer.
TEST(CommandCtrlTest, HandlerMayStopTheListener) {
  Server server;
  server.handler.respond = [&](const std::string&) {
    server->SetAnswer("never sent");
    server->SetListenPort(0);
  };
  const Reply r = PumpAsk("127.0.0.1", server.port, "STOP");
  EXPECT_EQ(r.error, 0);
  EXPECT_EQ(r.answer, "");
  EXPECT_EQ(server->ListenPort(), 0);
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "again").error, 1601);
}

// A client that connects and sends nothing does not keep the listener from stopping, nor the
// control from being destroyed.
TEST(CommandCtrlTest, SilentClientDoesNotBlockStopping) {
  video::CIpSocket silent(video::CIpSocket::kStream);
  {
    Server server;
    ASSERT_TRUE(silent.Connect("127.0.0.1", server.port));
    std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let the listener accept it
    server->SetListenPort(0);
    server->SetListenPort(server.port);
    ASSERT_TRUE(silent.Connect("127.0.0.1", server.port));
  }  // destroyed while listening
  char b;
  EXPECT_LE(silent.Read(&b, 1), 0);  // the connection was dropped without an answer
}

TEST(CommandCtrlTest, EmptyCommandGetsEmptyAnswerWithoutEvent) {
  Server server;
  server.handler.respond = [&](const std::string&) { server->SetAnswer("x"); };
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "").answer, "");
  EXPECT_TRUE(server.handler.commands.empty());
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "y").answer, "x");
}

TEST(CommandCtrlTest, MyIPChoosesThePublicAddress) {
  auto ip = [](int a, int b, int c, int d) { return uint32_t(a << 24 | b << 16 | c << 8 | d); };
  struct Case {
    std::vector<uint32_t> addresses;
    const char* expected;
  };
  const Case cases[] = {
      {{ip(192, 168, 1, 5), ip(198, 51, 100, 4)}, "198.51.100.4"},
      {{ip(192, 168, 1, 5)}, "192.168.1.5"},
      {{ip(127, 0, 0, 1)}, "127.0.0.1"},
      {{ip(172, 16, 0, 1), ip(172, 15, 0, 1)}, "172.15.0.1"},
      {{ip(172, 31, 255, 1), ip(172, 32, 0, 1)}, "172.32.0.1"},
      {{ip(10, 1, 2, 3), ip(0, 1, 2, 3), ip(127, 0, 0, 1), ip(172, 20, 0, 1)}, "10.1.2.3"},
      {{ip(11, 0, 0, 1), ip(198, 51, 100, 4)}, "11.0.0.1"},
      {{ip(192, 169, 0, 1)}, "192.169.0.1"},
      {{}, ""},
  };
  for (const Case& c : cases) EXPECT_EQ(video::ChooseMyIP(c.addresses), c.expected);

  Command command;  // this machine: a dotted address, or "" without a resolvable name
  const std::string mine = command.ctrl->MyIP();
  if (!mine.empty()) {
    const std::optional<video::IpAddress> address = video::IpAddress::Parse(mine);
    EXPECT_TRUE(address && address->IsIPv4()) << mine;
  }
}

TEST(CommandCtrlTest, DnsLookups) {
  Command c;
  char name[257] = {};
  ASSERT_EQ(gethostname(name, 256), 0);
  EXPECT_EQ(c.ctrl->DNS(""), name);
  const std::string loopback_name = c.ctrl->DNS("127.0.0.1");
  EXPECT_TRUE(ResolvesToLoopback(loopback_name)) << loopback_name;
  const std::string addresses = c.ctrl->DNS("localhost");
  EXPECT_NE(addresses.find("127.0.0.1"), std::string::npos) << addresses;
  EXPECT_EQ(addresses.find(' '), std::string::npos);
  EXPECT_EQ(c.ctrl->DNS("no-such-host.invalid"), "");
}

// Connections that send nothing hold up nobody: another command is answered at once, and the
// idle ones are closed once the read deadline has passed on the listener's clock (the next
// command wakes it to see that). More of them than the system's backlog.
TEST(CommandCtrlTest, IdleConnectionsHoldUpNobody) {
  using Clock = std::chrono::steady_clock;
  rate_test::JumpingClock clock;
  Server server(clock);
  server.handler.respond = [&](const std::string&) { server->SetAnswer("Codec=MJPG:5000:10"); };
  std::vector<video::CIpSocket> idle(12);
  for (auto& s : idle) ASSERT_TRUE(s.Connect("127.0.0.1", server.port));
  const auto asked = Clock::now();
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "CODEC").answer, "Codec=MJPG:5000:10");
  EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
  for (auto& s : idle) {
    pollfd p{s.handle(), POLLIN, 0};
    EXPECT_EQ(::poll(&p, 1, 0), 0) << "an idle connection was closed before its deadline";
  }
  clock.Jump(video::CCommandCtrl::kReadDeadline);
  EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "CODEC").answer, "Codec=MJPG:5000:10");
  // Well before the deadline would pass on the real clock.
  const int wait_ms = int(video::CCommandCtrl::kReadDeadline.count() / 2);
  for (auto& s : idle) {
    pollfd p{s.handle(), POLLIN, 0};
    ASSERT_EQ(::poll(&p, 1, wait_ms), 1) << "an idle connection was not closed at its deadline";
    char b;
    EXPECT_LE(s.Read(&b, 1), 0);
  }
  EXPECT_EQ(server.handler.commands, (std::vector<std::string>{"CODEC", "CODEC"}));
}

// Idle connections of one host take at most half the listener's slots, and once those are
// busy every other host only its share: connections over it are closed at once, and the
// commands of yet another host are answered meanwhile. The read deadline never passes on the
// listener's clock, so nothing else closes them.
TEST(CommandCtrlTest, IdleConnectionsOfOneHostLeaveTheOthersTheirShare) {
  using Clock = std::chrono::steady_clock;
  constexpr uint32_t kFlooding = 0x7F000002, kSecond = 0x7F000003;
  constexpr size_t kHalf = video::CCommandCtrl::kRoomForAnyHost;
  struct Case {
    int32_t share;  // as the program sets it; 0 keeps the default
    size_t kept;    // of the second host's ten
  };
  for (const Case& c : {Case{0, size_t(video::CCommandCtrl::kMaxConnectionsPerHost)}, Case{2, 2}}) {
    SCOPED_TRACE(c.share);
    base::SimulatedClock clock;
    Server server(clock);
    server->SetMaxConnectionsPerHost(c.share);
    server.handler.respond = [&](const std::string&) { server->SetAnswer("ok"); };
    std::vector<base::UniqueFd> flooding, second;
    for (size_t i = 0; i < 70; ++i) flooding.push_back(ConnectFrom(kFlooding, server.port));
    for (size_t i = 0; i < 10; ++i) second.push_back(ConnectFrom(kSecond, server.port));
    const auto asked = Clock::now();
    EXPECT_EQ(PumpAsk("127.0.0.1", server.port, "CODEC").answer, "ok");
    EXPECT_LT(Clock::now() - asked, std::chrono::seconds(1));
    // Accepted in the order of their connects, so all were judged before the command came.
    auto still_open = [](const std::vector<base::UniqueFd>& fds) {
      return std::ranges::count_if(fds, [](const base::UniqueFd& fd) {
        pollfd p{fd.get(), POLLIN, 0};
        return fd && ::poll(&p, 1, 0) == 0;
      });
    };
    EXPECT_EQ(still_open(flooding), kHalf);
    EXPECT_EQ(still_open(second), c.kept);
    EXPECT_EQ(server.handler.commands, std::vector<std::string>{"CODEC"});
  }
}

// A peer that sends its command slowly gets what its first read returns, as always, and the
// commands of others go on meanwhile.
TEST(CommandCtrlTest, SlowWriterGetsWhatOneReadReturns) {
  Server server;
  server.handler.respond = [&](const std::string& txt) { server->SetAnswer("got " + txt); };
  const std::string answer = PumpUntilDone<std::string>([&] {
    video::CIpSocket slow(video::CIpSocket::kStream);
    EXPECT_TRUE(slow.Connect("127.0.0.1", server.port));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    EXPECT_EQ(command_test::Ask("127.0.0.1", server.port, "OTHER").answer, "got OTHER");
    slow.Write("CODEC", 5);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    slow.Write(" rest", 5);
    char buffer[100];
    const int n = slow.Read(buffer, sizeof buffer);
    return std::string(buffer, n > 0 ? size_t(n) : 0);
  });
  EXPECT_EQ(answer, "got CODEC");
  EXPECT_EQ(server.handler.commands, (std::vector<std::string>{"OTHER", "CODEC"}));
}

// Streams go to the address a command came from, so the handler learns it.
TEST(CommandCtrlTest, PeerAddressIsTheCommandsSource) {
  Server server;
  std::vector<std::string> addresses;
  server.handler.respond = [&](const std::string&) { addresses.push_back(server->PeerAddress()); };
  PumpAsk("127.0.0.1", server.port, "A");
  PumpUntilDone<int>([&] {
    const int fd = rate_test::BoundSocket(SOCK_STREAM, 0x7F000002);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(uint16_t(server.port));
    to.sin_addr.s_addr = htonl(0x7F000001);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to) == 0) {
      ::send(fd, "B", 1, 0);
      char b;
      ::recv(fd, &b, 1, 0);
    }
    ::close(fd);
    return 0;
  });
  EXPECT_EQ(addresses, (std::vector<std::string>{"127.0.0.1", "127.0.0.2"}));
  EXPECT_EQ(server->PeerAddress(), "");  // only while a command is handled
}

// A server that accepts nothing: SendCommand gives up after the connect deadline.
TEST(CommandCtrlTest, SendCommandGivesUpOnAServerThatDoesNotAccept) {
  rate_test::FullListener full;
  ASSERT_TRUE(full.full());
  const auto begin = std::chrono::steady_clock::now();
  const Reply r = PumpAsk("127.0.0.1", int16_t(full.port()), "NOTIFY 3000,0");
  EXPECT_EQ(r.error, 1601);
  EXPECT_LE(std::chrono::steady_clock::now() - begin,
            video::CIpSocket::kConnectTimeout + std::chrono::seconds(2));
}

TEST(CommandCtrlTest, DispatchMembers) {
  Command c;
  struct Case {
    const char* name;
    com::DispId id;
  };
  for (const Case& m :
       {Case{"Answer", 1}, Case{"listenport", 2}, Case{"MyIP", 3}, Case{"SendCommand", 4},
        Case{"DNS", 5}, Case{"PeerAddress", 6}, Case{"AboutBox", -552}})
    EXPECT_EQ(c.ctrl->GetIDsOfNames(m.name), m.id) << m.name;
  const com::Variant value("1.2.3.4");
  com::ErrorInfo error;
  EXPECT_EQ(c.ctrl->Invoke(3, com::InvokeKind::kPropertyPut, {&value, 1}, nullptr, &error),
            com::ControlStatus(com::kSetNotSupported));
  // Nothing of the Command control is saved beyond what every control saves.
  com::PropertyBag bag;
  c.unknown.As<com::IControl>()->Save(bag);
  EXPECT_FALSE(bag.Read("Answer").has_value());
  EXPECT_FALSE(bag.Read("ListenPort").has_value());
}

}  // namespace
