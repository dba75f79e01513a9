// A real sender on the test pattern and real clients, as separate processes on loopback, over
// UDP and over TCP. The clients count their frames through --stats and read the stamps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "client_e2e_support.h"
#include "support/temp_system_root.h"

namespace e2e {
namespace {

constexpr const char* kRate = "20000000";

class ClientE2eTest : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    RegisterVideoLibrary();
    device_ = TestPatternDevice();
    sender_port_ = FreePorts(1);
    sender_ = std::make_unique<KitProcess>(
        "sender", std::vector<std::string>{"--device", std::to_string(device_), "--codec", "MJPG",
                                           "--quality", "5000", "--stats", "--port",
                                           std::to_string(sender_port_)});
    ASSERT_TRUE(WaitForCodecReport(sender_port_, std::chrono::seconds(20)))
        << "the sender did not come up";
  }

  std::unique_ptr<KitProcess> Client(int server_port, int first_port) {
    return StartClient(server_port, kRate, first_port, GetParam());
  }

  kit_test::TempSystemRoot root_;
  int device_ = 0;
  int sender_port_ = 0;
  std::unique_ptr<KitProcess> sender_;
};

TEST_P(ClientE2eTest, SenderToClient) {
  const bool tcp = GetParam();
  const int first_port = FreePorts(2);
  auto client = Client(sender_port_, first_port);
  const std::string caption =
      "caption=\"127.0.0.1 > " + std::to_string(first_port) + ":" + (tcp ? "TCP" : "UDP") + "\"";
  ASSERT_TRUE(client->WaitLine([&](const std::string& l) { return l == caption; }));

  const std::optional<std::string> line = client->WaitLine(ShownAtLeast(30));
  ASSERT_TRUE(line) << "no frames shown";
  // The frames are the test pattern's, in order.
  EXPECT_GT(Number(*line, "stamped").value_or(0), 0) << *line;
  EXPECT_EQ(Number(*line, "stamp_disorder"), 0) << *line;
  EXPECT_GT(Number(*line, "last_stamp").value_or(-1), 0) << *line;
  if (tcp) {
    EXPECT_EQ(Field(*line, "status")->find("Lost"), std::string::npos) << *line;
  }
  RecordProperty("stamp_gaps", std::to_string(Number(*line, "stamp_gaps").value_or(-1)));

  // "Stop" ends the stream: the count stands still.
  client->Send("stop");
  ASSERT_TRUE(client->WaitLine([](const std::string& l) { return l == "stopped"; }));
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));  // bytes still on the way
  const int64_t after_stop = LastFrames(*client);
  std::this_thread::sleep_for(std::chrono::seconds(2));
  EXPECT_EQ(LastFrames(*client), after_stop);
  // A stopped stream looks stopped: the hint comes after three silent seconds, and the
  // figure falls to 0 once the ten-second average holds only silent seconds.
  auto status_has = [](const std::string& text) {
    return [text](const std::string& l) {
      return Field(l, "status").value_or("").find(text) != std::string::npos;
    };
  };
  EXPECT_TRUE(client->WaitLine(status_has("keine Daten seit "), std::chrono::seconds(10)));
  EXPECT_TRUE(client->WaitLine(
      [](const std::string& l) {
        return Field(l, "status").value_or("").starts_with("0 kBit/s, ");
      },
      std::chrono::seconds(15)));
  // The caption still names the last server.
  for (const std::string& l : client->Lines())
    if (l.rfind("caption=", 0) == 0) {
      EXPECT_EQ(l, caption);
    }
}

TEST_P(ClientE2eTest, CodecQueryAndChange) {
  auto client = Client(sender_port_, FreePorts(2));
  ASSERT_TRUE(client->WaitLine(ShownAtLeast(5)));
  client->Send("codec");
  EXPECT_TRUE(
      client->WaitLine([](const std::string& l) { return l.starts_with("codec=\"MJPG:"); }));
  client->Send("codec-set MJPG,3000,7");
  EXPECT_TRUE(client->WaitLine([](const std::string& l) { return l == "codec set"; }));
  // The sender's quality option steers the quality on by itself; the key-frame interval stays.
  client->Send("codec");
  EXPECT_TRUE(client->WaitLine(
      [](const std::string& l) { return l.starts_with("codec=\"MJPG:") && l.ends_with(":7\""); }));
  // Frames keep coming with the new settings.
  const int64_t now = Number(client->Lines().back(), "frames").value_or(0);
  EXPECT_TRUE(client->WaitLine(ShownAtLeast(now + 10)));
}

INSTANTIATE_TEST_SUITE_P(Transports, ClientE2eTest, ::testing::Values(false, true),
                         [](const auto& info) { return info.param ? "Tcp" : "Udp"; });

// A headless sender at 640 x 480 and 10 frames a second; the client logs every shown frame.
TEST(ClientLatencyLogE2eTest, OneLinePerShownFrameWithItsStampAndSize) {
  kit_test::TempSystemRoot root;
  RegisterVideoLibrary();
  const int sender_port = FreePorts(1);
  KitProcess sender("sender",
                    {"--device", std::to_string(TestPatternDevice()), "--size", "640x480", "--fps",
                     "10", "--codec", "MJPG", "--stats", "--port", std::to_string(sender_port)});
  ASSERT_TRUE(WaitForCodecReport(sender_port, std::chrono::seconds(20)));
  const std::filesystem::path log = root.path() / "latency.log";
  KitProcess client("client", {"--connect", "127.0.0.1:" + std::to_string(sender_port), "--rate",
                               kRate, "--stats", "--latency-log", log.string(), "--first-port",
                               std::to_string(FreePorts(1))});
  const std::optional<std::string> stats = client.WaitLine(ShownAtLeast(12));
  ASSERT_TRUE(stats) << "no frames shown";
  std::vector<std::string> lines;
  {
    std::ifstream in(log);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
  }
  ASSERT_GE(lines.size(), 12u);
  std::optional<int64_t> previous_frame;
  for (const std::string& l : lines) {
    const auto frame = Number(l, "frame"), capture = Number(l, "capture_us"),
               shown = Number(l, "shown_us"), latency = Number(l, "latency_us"),
               bytes = Number(l, "bytes");
    ASSERT_TRUE(frame && capture && shown && latency && bytes) << l;
    EXPECT_EQ(Field(l, "picture"), "640x480") << l;
    EXPECT_EQ(*latency, *shown - *capture) << l;
    EXPECT_GE(*latency, 0) << l;
    EXPECT_GT(*bytes, 0) << l;
    if (previous_frame) {
      EXPECT_GT(*frame, *previous_frame) << l;
    }
    previous_frame = frame;
  }
  // --stats keeps its own lines beside the log.
  EXPECT_GE(Number(*stats, "frames").value_or(0), 12) << *stats;
}

}  // namespace
}  // namespace e2e
