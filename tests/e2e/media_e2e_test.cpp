// The kit among other media tools, as real programs on loopback: a sender records the test
// pattern into Matroska, FFmpeg's own tools read the file, and the same sender plays it back
// to a client that shows the recorded stamps; FFmpeg publishes such a recording to a media
// server (nginx with its RTMP module) or serves it itself, and a sender takes it by URL.
#include <gtest/gtest.h>

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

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

  // Records `length` of the test pattern, uncompressed, into `file` by `sender --record`.
  void RecordPattern(const std::string& file, std::chrono::milliseconds length) {
    int port = 0;
    auto sender =
        StartSender({"--device", std::to_string(TestPatternDevice()), "--record", file}, &port);
    ASSERT_TRUE(sender) << "the sender did not come up";
    std::this_thread::sleep_for(length);
    sender->Send("record-stop");
    ASSERT_TRUE(sender->WaitLine([](const std::string& l) { return l == "recording stopped"; }));
    sender->Send("quit");
    EXPECT_EQ(sender->WaitExit(10s), 0);
  }

  kit_test::TempSystemRoot root_;
};

TEST_F(MediaE2eTest, RecordingIntoMatroskaPlaysBackWithTheSameStamps) {
  const std::string file = (root_.path() / "aufnahme.mkv").string();
  ASSERT_NO_FATAL_FAILURE(RecordPattern(file, 1500ms));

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
  int port = 0;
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

// Whether something accepts TCP connections on 127.0.0.1:`port` within `limit`.
bool Accepts(int port, std::chrono::milliseconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  do {
    const int fd = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(uint16_t(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const bool ok = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
    close(fd);
    if (ok) return true;
    std::this_thread::sleep_for(50ms);
  } while (std::chrono::steady_clock::now() < end);
  return false;
}

// nginx with its RTMP module as a child of the test: its own prefix, configuration and logs
// in `dir`, one application "live" on 127.0.0.1:`port`, not a daemon.
std::unique_ptr<KitProcess> StartNginx(const std::filesystem::path& dir, int port) {
  std::filesystem::create_directories(dir / "logs");
  std::ofstream(dir / "nginx.conf")
      << "load_module /usr/lib/nginx/modules/ngx_rtmp_module.so;\n"
      << "daemon off;\nmaster_process off;\nworker_processes 1;\n"
      << "pid " << (dir / "nginx.pid").string() << ";\n"
      << "error_log " << (dir / "logs" / "error.log").string() << " info;\n"
      << "events { worker_connections 64; }\n"
      << "rtmp { server { listen 127.0.0.1:" << port << "; application live { live on; } } }\n";
  return std::make_unique<KitProcess>(
      kit_test::ToolPath("nginx"),
      std::vector<std::string>{"-p", dir.string(), "-e", (dir / "logs" / "error.log").string(),
                               "-c", (dir / "nginx.conf").string()});
}

struct Source {
  const char* name;
  bool rtmp;  // through nginx; else ffmpeg itself serves MPEG-TS over TCP
};

void PrintTo(const Source& s, std::ostream* os) {
  *os << s.name;
}

class NetworkSourceE2eTest : public MediaE2eTest, public ::testing::WithParamInterface<Source> {};

// The sender takes a stream by --url before it exists, shows it with the stamps in order,
// reports in its status line when the publisher goes, and takes it up again when it returns,
// counting the break beside the rate.
TEST_P(NetworkSourceE2eTest, SenderTakesAStreamByUrlAndReopensItWhenItDrops) {
  const bool rtmp = GetParam().rtmp;
  if (rtmp && (kit_test::ToolPath("nginx").empty() ||
               !std::filesystem::exists("/usr/lib/nginx/modules/ngx_rtmp_module.so")))
    GTEST_SKIP() << "nginx with its RTMP module is not installed (packages nginx and "
                    "libnginx-mod-rtmp; tools/install-deps.sh installs them)";
  const std::string film = (root_.path() / "muster.mkv").string();
  ASSERT_NO_FATAL_FAILURE(RecordPattern(film, 1600ms));
  const std::vector<int64_t> recorded = kit_test::DecodedStamps(film, 320, 240);
  ASSERT_GE(recorded.size(), 20u);

  const int server_port = FreePorts(1);
  std::unique_ptr<KitProcess> nginx;
  if (rtmp) {
    nginx = StartNginx(root_.path() / "nginx", server_port);
    ASSERT_TRUE(Accepts(server_port, 5000ms)) << "nginx did not come up";
  }
  const std::string url = rtmp ? "rtmp://127.0.0.1:" + std::to_string(server_port) + "/live/kit"
                               : "tcp://127.0.0.1:" + std::to_string(server_port);
  // FFmpeg publishes the recording once at its own rate, as H.264 in FLV or MPEG-TS.
  auto publish = [&] {
    std::vector<std::string> args{
        "-nostdin", "-v",        "error", "-re",         "-i",  film, "-c:v", "libx264",
        "-preset",  "ultrafast", "-tune", "zerolatency", "-qp", "10", "-g",   "10"};
    if (rtmp) {
      args.insert(args.end(), {"-f", "flv", url});
    } else {
      args.insert(args.end(), {"-f", "mpegts", url + "?listen=1"});
    }
    return std::make_unique<KitProcess>(kit_test::ToolPath("ffmpeg"), args);
  };

  int port = 0;
  auto sender = StartSender({"--url", url, "--codec", "MJPG"}, &port);
  ASSERT_TRUE(sender) << "the sender did not come up";
  const std::string log = (root_.path() / "frames.log").string();
  KitProcess client("client",
                    {"--connect", "127.0.0.1:" + std::to_string(port), "--rate", kRate, "--stats",
                     "--tcp", "--first-port", std::to_string(FreePorts(2)), "--frame-log", log});
  ASSERT_TRUE(client.WaitLine([](const std::string& l) { return l.starts_with("caption="); }));

  const auto length = std::chrono::milliseconds(40 * recorded.size());
  {
    auto publisher = publish();
    ASSERT_TRUE(client.WaitLine(ShownAtLeast(10), 20s)) << "no frames from " << url;
    EXPECT_TRUE(publisher->WaitExit(std::chrono::duration_cast<std::chrono::seconds>(length) + 10s)
                    .has_value());
  }
  const int64_t first_run = LastFrames(client);
  EXPECT_TRUE(sender->WaitLine(
      [](const std::string& l) {
        return l.starts_with("StatusZeile1: Netzwerkstrom unterbrochen, wird neu geöffnet: ");
      },
      15s))
      << "the drop was not reported";
  {
    auto publisher = publish();
    ASSERT_TRUE(client.WaitLine(ShownAtLeast(first_run + 10), 20s))
        << "the stream was not reopened";
    // Over TCP the stream ended with its publisher and was opened anew; nginx instead holds
    // the reader's connection while no one publishes, and nothing breaks.
    if (!rtmp)
      EXPECT_TRUE(sender->WaitLine(
          [](const std::string& l) {
            return l.starts_with("StatusZeile1: ") && l.find(" fps, ") != std::string::npos &&
                   l.find(" Unterbrechung") != std::string::npos;
          },
          10s, true))
          << "the break is not counted beside the rate";
    EXPECT_TRUE(publisher->WaitExit(std::chrono::duration_cast<std::chrono::seconds>(length) + 10s)
                    .has_value());
  }
  std::this_thread::sleep_for(500ms);
  client.Send("quit");
  client.WaitExit(10s);

  // Each publication's frames are the recording's, in order; the second starts over.
  std::vector<int64_t> shown;
  std::ifstream in(log);
  for (std::string line; std::getline(in, line);) {
    unsigned stamp = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "stamp=%u", &stamp), 1) << "a frame without its stamp";
    shown.push_back(stamp);
  }
  int runs = 1;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    EXPECT_NE(std::find(recorded.begin(), recorded.end(), shown[i]), recorded.end()) << shown[i];
    if (i > 0 && shown[i] <= shown[i - 1]) ++runs;
  }
  EXPECT_EQ(runs, 2) << "the stamps are out of order";
  RecordProperty("frames_shown", std::to_string(shown.size()));
}

INSTANTIATE_TEST_SUITE_P(Sources, NetworkSourceE2eTest,
                         ::testing::Values(Source{"Rtmp", true}, Source{"Tcp", false}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
