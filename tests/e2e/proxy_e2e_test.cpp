// Real processes on loopback, over UDP and over TCP: a sender on the test pattern, proxy A
// relaying it to two clients and to proxy B, and proxy B relaying it to a third client. The
// clients count their frames through --stats and read the test-pattern stamps.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "client_e2e_support.h"
#include "support/temp_system_root.h"

namespace e2e {
namespace {

constexpr const char* kRate = "20000000";
constexpr auto kLimit = std::chrono::seconds(30);

class ProxyE2eTest : public ::testing::TestWithParam<bool> {
 protected:
  std::string Transport() const { return GetParam() ? "TCP" : "UDP"; }

  std::unique_ptr<KitProcess> Proxy(int source_port, int ports) {
    std::vector<std::string> args{"--source",       "127.0.0.1:" + std::to_string(source_port),
                                  "--rate",         kRate,
                                  "--start",        "--stats",
                                  "--port",         std::to_string(ports),
                                  "--receive-port", std::to_string(ports + 1)};
    if (GetParam()) args.push_back("--tcp");
    return std::make_unique<KitProcess>("proxy", args);
  }
  std::unique_ptr<KitProcess> Client(int server_port) {
    return StartClient(server_port, kRate, FreePorts(2), GetParam());
  }

  kit_test::TempSystemRoot root_;
};

auto Receivers(int n, const char* upstream) {
  const std::string tail = " receivers=" + std::to_string(n) + " upstream=" + upstream;
  return [tail](const std::string& line) { return line.find(tail) != std::string::npos; };
}

TEST_P(ProxyE2eTest, SenderToProxiesToClients) {
  RegisterVideoLibrary();
  const int sender_port = FreePorts(1);
  KitProcess sender(
      "sender", {"--device", std::to_string(TestPatternDevice()), "--codec", "MJPG", "--quality",
                 "5000", "--stats", "--port", std::to_string(sender_port)});
  ASSERT_TRUE(WaitForCodecReport(sender_port, std::chrono::seconds(20)));

  const int a_ports = FreePorts(2);
  auto proxy_a = Proxy(sender_port, a_ports);
  // Started and idle: no receiver, so nothing is asked of the sender yet.
  ASSERT_TRUE(proxy_a->WaitLine(
      [](const std::string& l) {
        return l == "state=started receivers=0 upstream=off frames=0 kbits=0";
      },
      kLimit, true));
  // A started proxy passes the codec query on and returns the sender's report unchanged.
  const std::optional<std::string> via_a = WaitForCodecReport(a_ports, kLimit);
  ASSERT_TRUE(via_a);
  EXPECT_TRUE(via_a->starts_with("Codec=MJPG:")) << *via_a;

  const int b_ports = FreePorts(2);
  auto proxy_b = Proxy(a_ports, b_ports);
  ASSERT_TRUE(WaitForCodecReport(b_ports, kLimit));

  auto c1 = Client(a_ports);
  auto c2 = Client(a_ports);
  auto c3 = Client(b_ports);
  ASSERT_TRUE(proxy_a->WaitLine(Receivers(3, "on"), kLimit, true));  // c1, c2 and proxy B
  ASSERT_TRUE(proxy_b->WaitLine(Receivers(1, "on"), kLimit, true));

  // Every client shows the test pattern's frames, in order; none is lost on TCP.
  for (KitProcess* c : {c1.get(), c2.get(), c3.get()}) {
    const std::optional<std::string> line = c->WaitLine(ShownAtLeast(30), kLimit);
    ASSERT_TRUE(line) << "no frames through the proxies";
    EXPECT_GT(Number(*line, "stamped").value_or(0), 0) << *line;
    EXPECT_EQ(Number(*line, "stamp_disorder"), 0) << *line;
    if (GetParam()) {
      EXPECT_EQ(Field(*line, "status")->find("Lost"), std::string::npos) << *line;
    }
  }

  // The third client changes the sender's encoder through both proxies.
  c3->Send("codec-set MJPG,3000,6");
  ASSERT_TRUE(c3->WaitLine([](const std::string& l) { return l == "codec set"; }, kLimit));
  const std::optional<std::string> report = WaitForCodecReport(sender_port, kLimit);
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->starts_with("Codec=MJPG:") && report->ends_with(":6")) << *report;

  // "Stop" ends each stream; the last receiver of a proxy takes its upstream stream with it.
  c3->Send("stop");
  ASSERT_TRUE(proxy_b->WaitLine(Receivers(0, "off"), kLimit));
  ASSERT_TRUE(proxy_a->WaitLine(Receivers(2, "on"), kLimit));
  c1->Send("stop");
  c2->Send("stop");
  ASSERT_TRUE(proxy_a->WaitLine(Receivers(0, "off"), kLimit));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // bytes still on the way
  const int64_t f1 = LastFrames(*c1), f3 = LastFrames(*c3);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(LastFrames(*c1), f1);
  EXPECT_EQ(LastFrames(*c3), f3);
}

// A port the proxy needs and cannot have: it says which and ends with status 1.
TEST(ProxyPortsE2eTest, TakenPortsAreNamedAndEndTheProxy) {
  kit_test::TempSystemRoot root;
  RegisterVideoLibrary();
  const int ports = FreePorts(3);
  const std::string command_port = std::to_string(ports);
  KitProcess first(
      "proxy", {"--stats", "--port", command_port, "--receive-port", std::to_string(ports + 1)});
  ASSERT_TRUE(
      first.WaitLine([](const std::string& l) { return l.starts_with("state="); }, kLimit, true));
  // The command port is the first proxy's.
  KitProcess second(
      "proxy", {"--stats", "--port", command_port, "--receive-port", std::to_string(ports + 2)});
  EXPECT_TRUE(second.WaitLine(
      [&](const std::string& l) {
        return l.starts_with("error=\"Der Befehlsport " + command_port + " kann nicht");
      },
      kLimit, true));
  EXPECT_EQ(second.WaitExit(kLimit), 1);

  // The receive port is held by another program (here: this test, over UDP).
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(ports + 2));
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  KitProcess third("proxy", {"--stats", "--port", std::to_string(FreePorts(1)), "--receive-port",
                             std::to_string(ports + 2)});
  EXPECT_TRUE(third.WaitLine(
      [&](const std::string& l) {
        return l.starts_with("error=\"Der Empfangsport " + std::to_string(ports + 2) +
                             " kann nicht");
      },
      kLimit, true));
  EXPECT_EQ(third.WaitExit(kLimit), 1);
  close(held);
}

INSTANTIATE_TEST_SUITE_P(Transports, ProxyE2eTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

}  // namespace
}  // namespace e2e
