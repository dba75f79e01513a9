// The network stream reader against FFmpeg serving a stamped film over TCP (MPEG-TS): frames
// come at their time stamps' pace though the server sends them at once, in order, and a
// server that goes and comes back is read again, each break counted. The stamps' arithmetic on a
// simulated clock.
#include <netinet/in.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>

#include <chrono>
#include <filesystem>
#include <memory>
#include <vector>

#include <gtest/gtest.h>

#include "capture_test_support.h"
#include "media/capture/network_stream.h"
#include "media/capture/stamp_anchor.h"
#include "support/ffmpeg_tools.h"
#include "support/temp_system_root.h"

namespace {

using namespace capture_test;
using video::BitmapInfoHeader;
using video::NetworkStream;
using Clock = std::chrono::steady_clock;

constexpr int kFrames = 15;  // one second at 15 frames a second

TEST(StampAnchorTest, FramesComeTheirStampsApartAndAStallOrJumpSetsTheClockAfresh) {
  using namespace std::chrono_literals;
  base::SimulatedClock clock;
  video::StampAnchor anchor;
  const auto start = clock.Now();
  struct Step {
    std::chrono::milliseconds at;  // when the frame is decoded, from the start
    int64_t stamp_ms;
    std::chrono::milliseconds due;  // when it is shown, from the start
  } steps[] = {
      {0ms, 1000, 0ms},      // the first frame: now
      {1ms, 1040, 40ms},     // sent at once, shown its stamps' distance later
      {2ms, 1080, 80ms},     //
      {500ms, 1120, 500ms},  // 380 ms behind after a stall: now, and counted from here
      {501ms, 1160, 540ms},  //
      {600ms, 9000, 600ms},  // a jump in the stamps: now
      {601ms, 9040, 640ms},  //
      {700ms, 8000, 700ms},  // a jump back: now
      {900ms, 8100, 800ms},  // 100 ms behind is not late enough to set the clock afresh
  };
  for (const Step& s : steps) {
    clock.Set(start + s.at);
    EXPECT_EQ(anchor.Due(s.stamp_ms * 1000, clock.Now()), start + s.due) << s.stamp_ms;
  }
}

// A TCP port free on loopback now.
int FreePort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
  getsockname(fd, reinterpret_cast<sockaddr*>(&a), &n);
  close(fd);
  return ntohs(a.sin_port);
}

// ffmpeg serving `film` once to the first reader on `port`, as fast as it can.
class Server {
 public:
  Server(const std::string& film, int port) {
    const std::string command =
        "exec ffmpeg -nostdin -v error -i '" + film +
        "' -c:v libx264 -preset ultrafast -tune zerolatency -qp 10 -f mpegts 'tcp://127.0.0.1:" +
        std::to_string(port) + "?listen=1' >/dev/null 2>&1";
    pid_ = fork();
    if (pid_ == 0) {
      execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
  }
  ~Server() {
    if (pid_ > 0) {
      kill(pid_, SIGKILL);
      waitpid(pid_, nullptr, 0);
    }
  }
  // Waits for ffmpeg to have sent everything and ended.
  bool Wait() {
    int status = 0;
    const bool ok = pid_ > 0 && waitpid(pid_, &status, 0) == pid_ && WIFEXITED(status) &&
                    WEXITSTATUS(status) == 0;
    pid_ = -1;
    return ok;
  }

 private:
  pid_t pid_ = -1;
};

struct Shown {
  uint32_t stamp;
  Clock::time_point at;
};

class NetworkStreamTest : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!kit_test::HaveTool("ffmpeg"))
      GTEST_SKIP() << "ffmpeg is not installed (tools/install-deps.sh installs it)";
    film_ = (root_.path() / "film.avi").string();
    ASSERT_TRUE(WritePatternFilm(film_, kFrames, 1, 15));
  }

  kit_test::TempSystemRoot root_;
  std::string film_;
};

TEST(NetworkStreamNames, UrlsAreTheNamesWithAScheme) {
  const struct {
    const char* name;
    bool url;
  } cases[] = {{"rtsp://cam/live", true},    {"rtmp://127.0.0.1:1935/live/a", true},
               {"srt://[::1]:9000", true},   {"http://h/x.mjpg", true},
               {"tcp://127.0.0.1:5", true},  {"a+b-c.d://x", true},
               {"file:///tmp/a.mkv", false}, {"/tmp/film.avi", false},
               {"film.avi", false},          {"://x", false},
               {"C:\\\\film.avi", false},    {"we ird://x", false}};
  for (const auto& c : cases) EXPECT_EQ(NetworkStream::IsUrl(c.name), c.url) << c.name;
}

TEST_F(NetworkStreamTest, FramesComeInOrderAtTheirStampsAndAfterADropAgain) {
  const int port = FreePort();
  const std::string url = "tcp://127.0.0.1:" + std::to_string(port);
  std::vector<Shown> shown;
  auto server = std::make_unique<Server>(film_, port);
  NetworkStream stream(url, [&](const BitmapInfoHeader* frame) {
    auto stamp = StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40);
    ASSERT_TRUE(stamp) << "a frame without its stamp";
    EXPECT_EQ(frame->biWidth, 320);
    EXPECT_EQ(frame->biHeight, 240);
    shown.push_back({stamp->frame_number, Clock::now()});
  });
  ASSERT_TRUE(PumpUntil([&] { return shown.size() >= kFrames - 2; }, 15000)) << shown.size();
  EXPECT_TRUE(
      PumpUntil([&] { return shown.size() > 0 && shown.back().stamp == kFrames - 1; }, 5000));
  EXPECT_TRUE(server->Wait());
  for (std::size_t i = 1; i < shown.size(); ++i) EXPECT_GT(shown[i].stamp, shown[i - 1].stamp);
  // The server sent the film at once; the frames came a frame period apart, as the stamps say.
  const auto span = shown.back().at - shown.front().at;
  EXPECT_GE(span, std::chrono::milliseconds(1000 * (shown.back().stamp - shown.front().stamp) / 15 -
                                            100));
  EXPECT_EQ(stream.opens(), 1);

  // The server has gone; it comes back, and the stream is read again from its start.
  const std::size_t first_run = shown.size();
  server = std::make_unique<Server>(film_, port);
  ASSERT_TRUE(PumpUntil([&] { return shown.size() >= first_run + 5; }, 15000)) << "not reopened";
  EXPECT_EQ(stream.opens(), 2);
  EXPECT_LT(shown[first_run].stamp, shown[first_run - 1].stamp);
}

// A server that serves the film and breaks off, again and again: each break is counted and
// told on this thread, and the stream is read again after each.
TEST_F(NetworkStreamTest, EachBreakOfTheStreamIsCountedAndTold) {
  const int port = FreePort();
  int frames = 0;
  std::vector<int> told;
  auto server = std::make_unique<Server>(film_, port);
  NetworkStream stream(
      "tcp://127.0.0.1:" + std::to_string(port), [&](const BitmapInfoHeader*) { ++frames; },
      [&](int breaks) { told.push_back(breaks); });
  for (int run = 1; run <= 3; ++run) {
    ASSERT_TRUE(PumpUntil([&] { return frames > 0; }, 15000)) << "run " << run;
    EXPECT_TRUE(server->Wait());
    ASSERT_TRUE(PumpUntil([&] { return int(told.size()) == run; }, 15000)) << "run " << run;
    EXPECT_EQ(stream.breaks(), run);
    frames = 0;
    if (run < 3) server = std::make_unique<Server>(film_, port);
  }
  EXPECT_EQ(told, (std::vector<int>{1, 2, 3}));
  EXPECT_EQ(stream.opens(), 3);
}

// The object ends at once while its reader waits for a server that never answers.
TEST_F(NetworkStreamTest, EndsWhileTheReaderWaits) {
  const int port = FreePort();
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  ASSERT_EQ(bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(fd, 4), 0);  // accepts, says nothing
  int frames = 0;
  {
    NetworkStream stream("tcp://127.0.0.1:" + std::to_string(port),
                         [&](const BitmapInfoHeader*) { ++frames; });
    Pump(300);
  }
  close(fd);
  EXPECT_EQ(frames, 0);
}

}  // namespace
