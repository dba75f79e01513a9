// The kit among other media tools, as real programs on loopback: a sender records the test
// pattern into Matroska, FFmpeg's own tools read the file, and the same sender plays it back
// to a client that shows the recorded stamps.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <thread>

#include "client_e2e_support.h"
#include "support/ffmpeg_tools.h"
#include "support/temp_system_root.h"

namespace e2e {
namespace {

using namespace std::chrono_literals;

constexpr const char* kRate = "20000000";

class MediaE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kit_test::HaveTool("ffprobe") || !kit_test::HaveTool("ffmpeg"))
      GTEST_SKIP() << "ffprobe/ffmpeg are not installed (tools/install-deps.sh installs ffmpeg)";
    RegisterVideoLibrary();
  }

  // A sender with --stats on a free port, up and answering; `args` go after.
  std::unique_ptr<KitProcess> StartSender(std::vector<std::string> args, int* port) {
    *port = FreePorts(1);
    args.insert(args.begin(), {"--stats", "--port", std::to_string(*port)});
    auto sender = std::make_unique<KitProcess>("sender", args);
    if (!WaitForCodecReport(*port, 20s)) return nullptr;
    return sender;
  }

  // The stamps a TCP client with a frame log shows of a film the sender on `port` plays once.
  std::vector<int64_t> ShownStampsOfFilm(KitProcess& sender, int port, const std::string& film,
                                         std::chrono::milliseconds length) {
    const std::string log = (root_.path() / "frames.log").string();
    KitProcess client("client",
                      {"--connect", "127.0.0.1:" + std::to_string(port), "--rate", kRate, "--stats",
                       "--tcp", "--first-port", std::to_string(FreePorts(2)), "--frame-log", log});
    if (!client.WaitLine([](const std::string& l) { return l.starts_with("caption="); })) return {};
    sender.Send("film " + film);
    if (!sender.WaitLine([](const std::string& l) { return l == "playing"; })) return {};
    std::this_thread::sleep_for(length + 1500ms);
    client.Send("quit");
    client.WaitExit(10s);
    std::vector<int64_t> shown;
    std::ifstream in(log);
    for (std::string line; std::getline(in, line);) {
      unsigned stamp = 0;
      shown.push_back(std::sscanf(line.c_str(), "stamp=%u", &stamp) == 1 ? int64_t(stamp) : -1);
    }
    return shown;
  }

  kit_test::TempSystemRoot root_;
};

TEST_F(MediaE2eTest, RecordingIntoMatroskaPlaysBackWithTheSameStamps) {
  const std::string file = (root_.path() / "aufnahme.mkv").string();
  int port = 0;
  {
    auto sender =
        StartSender({"--device", std::to_string(TestPatternDevice()), "--record", file}, &port);
    ASSERT_TRUE(sender) << "the sender did not come up";
    std::this_thread::sleep_for(1500ms);
    sender->Send("record-stop");
    ASSERT_TRUE(sender->WaitLine([](const std::string& l) { return l == "recording stopped"; }));
    sender->Send("quit");
    EXPECT_EQ(sender->WaitExit(10s), 0);
  }

  // FFmpeg's tools read the file: the capture's size and rate, every frame upright in order.
  auto probe = kit_test::ProbeVideo(file);
  EXPECT_EQ(probe["width"], "320");
  EXPECT_EQ(probe["height"], "240");
  EXPECT_EQ(probe["avg_frame_rate"], "25/1");
  const std::vector<int64_t> recorded = kit_test::DecodedStamps(file, 320, 240);
  ASSERT_GE(recorded.size(), 10u);
  EXPECT_EQ(probe["nb_read_frames"], std::to_string(recorded.size()));
  for (std::size_t i = 1; i < recorded.size(); ++i)
    ASSERT_EQ(recorded[i], recorded[0] + int64_t(i)) << "frame " << i;

  // Played back by the sender, the client shows the recorded frames, none other, in order.
  auto player = StartSender({"--codec", "MJPG"}, &port);
  ASSERT_TRUE(player) << "the sender did not come up";
  const std::vector<int64_t> shown =
      ShownStampsOfFilm(*player, port, file, std::chrono::milliseconds(40 * recorded.size()));
  ASSERT_GE(shown.size(), recorded.size() / 2) << "too few frames shown";
  auto next = recorded.begin();
  for (int64_t stamp : shown) {
    next = std::find(next, recorded.end(), stamp);
    ASSERT_NE(next, recorded.end())
        << "stamp " << stamp << " is not the recording's, or out of order";
  }
  EXPECT_EQ(shown.back(), recorded.back());
}

}  // namespace
}  // namespace e2e
