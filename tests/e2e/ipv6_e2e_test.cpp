// Real programs over IPv6 on ::1: a sender serving a client that asks at [::1] beside one that
// asks at 127.0.0.1 (each stream goes to its requester's own family), over UDP and TCP, and a
// proxy that takes its source at [::1] and relays to a client on ::1.
#include <gtest/gtest.h>

#include "client_e2e_support.h"
#include "support/port_probe.h"
#include "support/temp_system_root.h"

namespace e2e {
namespace {

constexpr const char* kRate = "20000000";
constexpr auto kLimit = std::chrono::seconds(30);

class Ipv6E2eTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    if (!kit_test::HasIPv6Loopback())
      GTEST_SKIP() << "this system has no IPv6 (::1 cannot be bound): test skipped";
    RegisterVideoLibrary();
    sender_port_ = FreePorts(1);
    sender_ = std::make_unique<KitProcess>(
        "sender", std::vector<std::string>{"--device", std::to_string(TestPatternDevice()),
                                           "--codec", "MJPG", "--quality", "5000", "--stats",
                                           "--port", std::to_string(sender_port_)});
    ASSERT_TRUE(WaitForCodecReport(sender_port_, std::chrono::seconds(20), "::1"))
        << "the sender did not answer at ::1";
  }
  std::string Transport() const { return GetParam() ? "TCP" : "UDP"; }

  kit_test::TempSystemRoot root_;
  int sender_port_ = 0;
  std::unique_ptr<KitProcess> sender_;
};

void ExpectPatternInOrder(KitProcess& client, bool tcp) {
  const std::optional<std::string> line = client.WaitLine(ShownAtLeast(30), kLimit);
  ASSERT_TRUE(line) << "no frames shown";
  EXPECT_GT(Number(*line, "stamped").value_or(0), 0) << *line;
  EXPECT_EQ(Number(*line, "stamp_disorder"), 0) << *line;
  if (tcp) {
    EXPECT_EQ(Field(*line, "status")->find("Lost"), std::string::npos) << *line;
  }
}

TEST_P(Ipv6E2eTest, SenderServesIPv6AndIPv4ClientsAtOnce) {
  const int v6_ports = FreePorts(2), v4_ports = FreePorts(2);
  auto v6 = StartClient(sender_port_, kRate, v6_ports, GetParam(), "[::1]");
  auto v4 = StartClient(sender_port_, kRate, v4_ports, GetParam(), "127.0.0.1");
  const std::string v6_caption =
      "caption=\"::1 > " + std::to_string(v6_ports) + ":" + Transport() + "\"";
  const std::string v4_caption =
      "caption=\"127.0.0.1 > " + std::to_string(v4_ports) + ":" + Transport() + "\"";
  ASSERT_TRUE(v6->WaitLine([&](const std::string& l) { return l == v6_caption; }, kLimit, true));
  ASSERT_TRUE(v4->WaitLine([&](const std::string& l) { return l == v4_caption; }, kLimit, true));
  ExpectPatternInOrder(*v6, GetParam());
  ExpectPatternInOrder(*v4, GetParam());

  // The IPv6 client's stop ends its stream only.
  v6->Send("stop");
  ASSERT_TRUE(v6->WaitLine([](const std::string& l) { return l == "stopped"; }));
  const int64_t now = LastFrames(*v4);
  EXPECT_TRUE(v4->WaitLine(ShownAtLeast(now + 10), kLimit));
}

INSTANTIATE_TEST_SUITE_P(Transports, Ipv6E2eTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

TEST(Ipv6ProxyE2eTest, ProxyTakesItsSourceAtIPv6AndRelaysToAnIPv6Client) {
  if (!kit_test::HasIPv6Loopback())
    GTEST_SKIP() << "this system has no IPv6 (::1 cannot be bound): test skipped";
  kit_test::TempSystemRoot root;
  RegisterVideoLibrary();
  const int sender_port = FreePorts(1);
  KitProcess sender(
      "sender", {"--device", std::to_string(TestPatternDevice()), "--codec", "MJPG", "--quality",
                 "5000", "--stats", "--port", std::to_string(sender_port)});
  ASSERT_TRUE(WaitForCodecReport(sender_port, std::chrono::seconds(20), "::1"));
  const int proxy_ports = FreePorts(2);
  KitProcess proxy("proxy", {"--source", "[::1]:" + std::to_string(sender_port), "--rate", kRate,
                             "--start", "--stats", "--port", std::to_string(proxy_ports),
                             "--receive-port", std::to_string(proxy_ports + 1)});
  // The codec query goes through the proxy to the sender, both over IPv6.
  const std::optional<std::string> report = WaitForCodecReport(proxy_ports, kLimit, "::1");
  ASSERT_TRUE(report);
  EXPECT_TRUE(report->starts_with("Codec=MJPG:")) << *report;

  auto client = StartClient(proxy_ports, kRate, FreePorts(2), false, "[::1]");
  ASSERT_TRUE(proxy.WaitLine(
      [](const std::string& l) { return l.find(" receivers=1 upstream=on") != std::string::npos; },
      kLimit, true));
  ExpectPatternInOrder(*client, false);
}

}  // namespace
}  // namespace e2e
