// The sender and the client as processes among hostile peers on loopback: idle connections
// held on the command port (from the receivers' host and from another), a client dropped by
// the sender, a TCP receiver that never reads, a TCP START to a listener that
// accepts nothing, one host asking for 200 streams, and datagrams forged from another
// address. The honest receivers' streams go on without a pause of more than a second.
#include <arpa/inet.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <QCoreApplication>
#include <atomic>
#include <cstdio>
#include <fstream>
#include <thread>

#include <gtest/gtest.h>

#include "client_e2e_support.h"
#include "com/control_error.h"
#include "host/control_host.h"
#include "host/event_sink.h"
#include "support/temp_system_root.h"
#include "video/bitmap_info_header.h"
#include "video/command.h"
#include "video/frame_control.h"
#include "video/net/net_test_util.h"
#include "video/video_lib.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;
using rate_test::DatagramWatch;

constexpr uint32_t kLoopback = 0x7F000001;
constexpr uint32_t kOtherLoopback = 0x7F000002;

// One command to 127.0.0.1:`port` from a Command control of the calling thread.
std::string Ask(int port, const std::string& txt) {
  auto command = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
  try {
    return command->SendCommand("127.0.0.1", static_cast<int16_t>(port), txt);
  } catch (const com::ComError& e) {
    return std::string("error: ") + e.what();
  }
}

// An honest UDP receiver written in the test: asks for a stream and acknowledges it every
// 300 ms, as a client does every 10th frame, so the sender keeps it.
class UdpReceiver {
 public:
  UdpReceiver(int server_port, int rate) : server_port_(server_port) {
    start_answer_ =
        Ask(server_port, "START " + std::to_string(watch_.port()) + ", 0, " + std::to_string(rate));
    thread_ = std::thread([this] {
      auto command = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
      while (!stop_) {
        try {
          command->SendCommand("127.0.0.1", static_cast<int16_t>(server_port_),
                               "NOTIFY " + std::to_string(watch_.port()) + ",0");
        } catch (const com::ComError&) {
        }
        std::this_thread::sleep_for(300ms);
      }
    });
  }
  ~UdpReceiver() {
    stop_ = true;
    thread_.join();
  }
  const std::string& start_answer() const { return start_answer_; }
  DatagramWatch& watch() { return watch_; }
  // Waits until the stream flows, then forgets the pauses before it.
  bool Flowing() {
    const auto end = Clock::now() + 20s;
    while (watch_.count() < 20 && Clock::now() < end) std::this_thread::sleep_for(20ms);
    watch_.ResetGap();
    return watch_.count() >= 20;
  }

 private:
  int server_port_;
  DatagramWatch watch_;
  std::string start_answer_;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

class HostileNetE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterVideoLibrary();
    port_ = FreePorts(1);
    sender_ = std::make_unique<KitProcess>(
        "sender",
        std::vector<std::string>{"--device", std::to_string(TestPatternDevice()), "--codec", "MJPG",
                                 "--quality", "5000", "--stats", "--port", std::to_string(port_)});
    ASSERT_TRUE(WaitForCodecReport(port_, 20s)) << "the sender did not come up";
  }
  // A figure of /proc/<sender>/status in kB, such as VmRSS.
  int64_t SenderStatus(const std::string& key) {
    std::ifstream in("/proc/" + std::to_string(sender_->pid()) + "/status");
    for (std::string line; std::getline(in, line);)
      if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1));
    return -1;
  }

  kit_test::TempSystemRoot root_;
  int port_ = 0;
  std::unique_ptr<KitProcess> sender_;
};

int64_t Ms(Clock::duration d) {
  return std::chrono::duration_cast<std::chrono::milliseconds>(d).count();
}

sockaddr_in To(int port) {
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port));
  to.sin_addr.s_addr = htonl(kLoopback);
  return to;
}

// An attacker on `from` that keeps `count` connections to the command port open that never
// say anything, each opened again as soon as the server closes it.
class IdleAttacker {
 public:
  IdleAttacker(int port, uint32_t from, size_t count) {
    thread_ = std::thread([this, port, from, count] {
      std::vector<int> idle;
      const sockaddr_in to = To(port);
      while (!stop_) {
        for (size_t i = 0; i < idle.size();) {
          pollfd p{idle[i], POLLIN, 0};
          if (poll(&p, 1, 0) == 1) {  // closed by the server: open another one
            close(idle[i]);
            idle.erase(idle.begin() + std::ptrdiff_t(i));
          } else {
            ++i;
          }
        }
        while (idle.size() < count) {
          const int fd = rate_test::BoundSocket(SOCK_STREAM | SOCK_NONBLOCK, from);
          if (fd < 0) break;
          connect(fd, reinterpret_cast<const sockaddr*>(&to), sizeof to);
          idle.push_back(fd);
        }
        std::this_thread::sleep_for(20ms);
      }
      for (int fd : idle) close(fd);
    });
  }
  ~IdleAttacker() {
    stop_ = true;
    thread_.join();
  }

 private:
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

// Idle connections on the command port hold up nobody: a few from the honest receivers' own
// host, and more than the port's slots from another host.
TEST_F(HostileNetE2eTest, IdleCommandConnectionsHoldUpNobody) {
  UdpReceiver honest(port_, 2000000);
  ASSERT_EQ(honest.start_answer(), "");
  auto client = StartClient(port_, "2000000", FreePorts(2), false);
  ASSERT_TRUE(client->WaitLine(ShownAtLeast(10), 30s));
  ASSERT_TRUE(honest.Flowing());
  struct Case {
    uint32_t from;
    size_t count;
  };
  for (const Case& c : {Case{kLoopback, 10}, Case{kOtherLoopback, 70}}) {
    SCOPED_TRACE(c.count);
    const int64_t shown_before = LastFrames(*client);
    honest.watch().ResetGap();
    Clock::duration slowest{};
    {
      IdleAttacker attacker(port_, c.from, c.count);
      for (int i = 0; i < 10; ++i) {
        std::this_thread::sleep_for(400ms);
        const auto asked = Clock::now();
        const std::string answer = Ask(port_, "CODEC");
        slowest = std::max(slowest, Clock::now() - asked);
        EXPECT_EQ(answer.rfind("Codec=MJPG:", 0), 0u) << answer;
      }
    }
    const int64_t shown = LastFrames(*client);
    EXPECT_GE(shown - shown_before, 50) << "the client's pictures stalled";
    EXPECT_LT(slowest, 1s);
    EXPECT_LE(honest.watch().longest_gap(), 1s);
    std::printf("%zu idle connections: slowest CODEC answer %lld ms, longest gap %lld ms\n",
                c.count, static_cast<long long>(Ms(slowest)),
                static_cast<long long>(Ms(honest.watch().longest_gap())));
    // The client's acknowledgements got through all along: it still has its stream.
    EXPECT_TRUE(client->WaitLine(ShownAtLeast(shown + 25), 10s));
  }
}

// A UDP client the server has dropped (here by a STOP of its port from its own host, as the
// sender drops one whose acknowledgements stopped) asks again and streams within 10 s.
TEST_F(HostileNetE2eTest, ADroppedUdpClientAsksAgain) {
  const int first_port = FreePorts(2);
  auto client = StartClient(port_, "2000000", first_port, false);
  ASSERT_TRUE(client->WaitLine(ShownAtLeast(10), 30s));
  ASSERT_EQ(Ask(port_, "STOP " + std::to_string(first_port)), "");
  const auto dropped = Clock::now();
  EXPECT_TRUE(client->WaitLine(
      [](const std::string& l) {
        return Field(l, "status").value_or("").find("frage erneut") != std::string::npos;
      },
      10s))
      << "the client did not say that it asks again";
  const int64_t silent = LastFrames(*client);
  const auto left = std::chrono::ceil<std::chrono::seconds>(dropped + 10s - Clock::now());
  EXPECT_TRUE(client->WaitLine(ShownAtLeast(silent + 10), std::max(left, 1s)))
      << "no frames within 10 s of the drop";
}

TEST_F(HostileNetE2eTest, TcpReceiverThatNeverReadsIsDroppedAndHoldsUpNobody) {
  UdpReceiver honest(port_, 2000000);
  ASSERT_TRUE(honest.Flowing());
  const int stuck_port = FreePorts(1);
  const int stuck = rate_test::BoundSocket(SOCK_STREAM, kLoopback, stuck_port);
  int small = 4096;
  setsockopt(stuck, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  ASSERT_EQ(listen(stuck, 4), 0);
  ASSERT_EQ(Ask(port_, "START " + std::to_string(stuck_port) + ", 1, 8000000"), "");
  pollfd p{stuck, POLLIN, 0};
  ASSERT_EQ(poll(&p, 1, 5000), 1);
  const int connection = accept(stuck, nullptr, nullptr);  // and never read
  ASSERT_GE(connection, 0);
  const auto begin = Clock::now();
  pollfd hangup{connection, POLLRDHUP, 0};
  ASSERT_EQ(poll(&hangup, 1, 40000), 1) << "the stuck receiver was never dropped";
  const auto dropped_after = Clock::now() - begin;
  EXPECT_GE(dropped_after, 8s);  // not before it had taken nothing for a while
  std::this_thread::sleep_for(1s);
  EXPECT_LE(honest.watch().longest_gap(), 1s);
  std::printf("stuck TCP receiver: dropped after %lld ms, longest gap %lld ms\n",
              static_cast<long long>(Ms(dropped_after)),
              static_cast<long long>(Ms(honest.watch().longest_gap())));
  close(connection);
  close(stuck);
}

// The sender connects to a TCP receiver without blocking: while the connect hangs, its
// frames, its other receivers and their acknowledgements go on.
TEST_F(HostileNetE2eTest, TcpStartToAFullAcceptQueueHoldsUpNobody) {
  UdpReceiver honest(port_, 2000000);
  ASSERT_TRUE(honest.Flowing());
  rate_test::FullListener full;
  ASSERT_TRUE(full.full());
  const auto asked = Clock::now();
  const std::string answer = Ask(port_, "START " + std::to_string(full.port()) + ", 1, 400000");
  const auto took = Clock::now() - asked;
  EXPECT_EQ(answer, "Unable to Connect (error=" + std::to_string(ETIMEDOUT) + ")");
  EXPECT_GE(took, 2500ms);
  EXPECT_LE(took, 8s);
  std::this_thread::sleep_for(500ms);
  EXPECT_LE(honest.watch().longest_gap(), 1s);
  std::printf("full accept queue: answered after %lld ms, longest gap %lld ms\n",
              static_cast<long long>(Ms(took)),
              static_cast<long long>(Ms(honest.watch().longest_gap())));
}

TEST_F(HostileNetE2eTest, TwoHundredStartsFromOneHostAreRefusedFromTheSeventeenth) {
  // Sixteen honest receivers of this host, kept by their acknowledgements.
  std::vector<std::unique_ptr<UdpReceiver>> honest;
  for (int i = 0; i < 16; ++i) {
    honest.push_back(std::make_unique<UdpReceiver>(port_, 400000));
    ASSERT_EQ(honest.back()->start_answer(), "") << i;
  }
  ASSERT_TRUE(honest.back()->Flowing());
  const int64_t before = SenderStatus("VmRSS");
  ASSERT_GT(before, 0);
  // The refusals must not need memory: outside the sanitizers (whose shadow memory is
  // address space of its own) the sender may grow by 256 MB at most.
  const int64_t size = SenderStatus("VmSize");
  if (size < 32ll << 20) {
    const rlimit limit{rlim_t(size + (256 << 10)) << 10, rlim_t(size + (256 << 10)) << 10};
    ASSERT_EQ(prlimit(sender_->pid(), RLIMIT_AS, &limit, nullptr), 0);
  }
  const std::string refusal = "Zu viele Empfänger auf dem Rechner 127.0.0.1 (höchstens 16)";
  for (int i = 16; i < 200; ++i)
    ASSERT_EQ(Ask(port_, "START " + std::to_string(5000 + i) + ", 0, 400000"), refusal) << i;
  std::this_thread::sleep_for(1s);
  const int64_t after = SenderStatus("VmRSS");
  // Had each refused request got its connection, they would hold 184 x 500 KB = 92 MB; the
  // bound leaves room for the allocator's own habits (a sanitizer's quarantine).
  EXPECT_LT(after - before, 30 << 10) << before << " kB before, " << after << " kB after";
  std::printf("sender memory: %lld kB before the refused STARTs, %lld kB after\n",
              static_cast<long long>(before), static_cast<long long>(after));
  EXPECT_EQ(WaitForCodecReport(port_, 5s).value_or("").rfind("Codec=", 0), 0u);
  for (auto& r : honest) EXPECT_LE(r->watch().longest_gap(), 1s);
}

// A command server written in the test that grants every START, so nothing but the test's
// own datagrams reach the client.
struct GrantingServer : host::EventSink<video::_DCommandEvents> {
  GrantingServer() {
    command = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
    connection = host::Connect(command, this);
    port = FreePorts(1);
    command->SetListenPort(static_cast<int16_t>(port));
  }
  void OnCommand(const std::string&, const std::string& txt) override { commands.push_back(txt); }
  com::Ptr<video::_DCommand> command;
  host::EventConnection connection;
  int port = 0;
  std::vector<std::string> commands;
};

struct ChunkSink : host::EventSink<video::_DFrameControlEvents> {
  void ReadyToSend(std::intptr_t data, int32_t size) override {
    bytes.append(reinterpret_cast<const char*>(data), size_t(size));
  }
  std::string bytes;
};

// A small uncompressed frame as FrameControl puts it on the wire.
std::string FramedPicture() {
  auto frame_control = host::CreateControl<video::_DFrameControl>(video::kProgIdFrameControl);
  ChunkSink sink;
  host::EventConnection connection = host::Connect(frame_control, &sink);
  video::BitmapInfoHeader header;
  header.biWidth = header.biHeight = 16;
  header.biBitCount = 24;
  header.biSizeImage = 16 * 16 * 3;
  const std::string pixels(header.biSizeImage, '\x7F');
  frame_control->SendFrame(reinterpret_cast<std::intptr_t>(&header),
                           reinterpret_cast<std::intptr_t>(pixels.data()),
                           static_cast<int32_t>(pixels.size()));
  return sink.bytes;
}

void SendDatagrams(uint32_t from, int port, const std::string& datagram, int n) {
  const int fd = rate_test::BoundSocket(SOCK_DGRAM, from);
  const sockaddr_in to = To(port);
  for (int i = 0; i < n; ++i) {
    sendto(fd, datagram.data(), datagram.size(), 0, reinterpret_cast<const sockaddr*>(&to),
           sizeof to);
    std::this_thread::sleep_for(20ms);
  }
  close(fd);
}

TEST(HostileNetClientE2eTest, ForgedDatagramsAreNeverShown) {
  kit_test::TempSystemRoot root;
  RegisterVideoLibrary();
  GrantingServer server;
  const int first_port = FreePorts(2);
  auto client = StartClient(server.port, "400000", first_port, false);
  const auto end = Clock::now() + 20s;
  while (server.commands.empty() && Clock::now() < end)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  ASSERT_FALSE(server.commands.empty()) << "the client never asked";
  EXPECT_EQ(server.commands[0], "START " + std::to_string(first_port) + ", 0, 400000");
  ASSERT_TRUE(
      client->WaitLine([](const std::string& l) { return l.starts_with("caption="); }, 20s, true));

  const std::string frame = FramedPicture();
  SendDatagrams(kOtherLoopback, first_port, frame, 25);  // from a host nobody asked
  std::this_thread::sleep_for(1500ms);
  EXPECT_EQ(LastFrames(*client), 0) << "a forged frame was shown";
  // The same frames from the server asked are shown: the address alone kept the others out.
  SendDatagrams(kLoopback, first_port, frame, 25);
  EXPECT_TRUE(client->WaitLine(ShownAtLeast(10), 10s)) << "the test's frames do not show";
}

}  // namespace
}  // namespace e2e
