// The proxy publishing to real media servers on loopback: nginx with its RTMP module,
// srt-live-transmit relaying SRT from one listener to another, and FFmpeg taking an RTSP
// publication as a listening server. An FFmpeg reader pulls the stream back from the server
// (the RTSP listener writes what it takes itself) and the test-pattern stamps must come in
// order; a server that goes away is reported and tried again while the relay to a kit client
// goes on. Servers that hold the publisher up instead: one that accepts the connection and never
// answers, and one that stops reading mid-stream, are each given up at their deadline with
// their own reason and tried again.
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>

#include "base/unique_fd.h"
#include "client_e2e_support.h"
#include "support/temp_system_root.h"
#include "video/bitmap_info_header.h"
#include "video/frame_stamp.h"

namespace e2e {
namespace {

constexpr const char* kRate = "20000000";
constexpr auto kLimit = std::chrono::seconds(30);
constexpr int kWidth = 320, kHeight = 240;
constexpr const char* kRtmpModule = "/usr/lib/nginx/modules/ngx_rtmp_module.so";

bool Executable(const char* path) {
  return access(path, X_OK) == 0;
}

// One media server on loopback: where the proxy publishes and where a reader plays.
struct Server {
  std::unique_ptr<KitProcess> process;
  std::string publish_url;
  std::string play_url;
  // A server that keeps the pictures itself instead of serving them: this raw BGR file,
  // complete when the process ends.
  std::string written;
};

struct ServerCase {
  const char* name;
  const char* codec;  // the sender's: H264 passes through, others are compressed again
  // Starts the server on `port` (and `port` + 1) with files under `dir`; nothing when its
  // programs are not installed.
  std::function<std::optional<Server>(int port, const std::filesystem::path& dir)> start;
};

std::optional<Server> StartNginxRtmp(int port, const std::filesystem::path& dir) {
  if (!Executable("/usr/sbin/nginx") || !std::filesystem::exists(kRtmpModule)) return std::nullopt;
  const std::filesystem::path conf = dir / "nginx.conf";
  if (!std::filesystem::exists(conf)) {
    std::ofstream out(conf);
    out << "daemon off;\nmaster_process off;\npid " << (dir / "nginx.pid").string()
        << ";\nerror_log " << (dir / "error.log").string() << ";\nload_module " << kRtmpModule
        << ";\nevents { worker_connections 64; }\n"
        << "rtmp {\n  server {\n    listen 127.0.0.1:" << port
        << ";\n    application live { live on; record off; }\n  }\n}\n";
  }
  Server s;
  s.process = std::make_unique<KitProcess>(
      "/usr/sbin/nginx", std::vector<std::string>{"-p", dir.string(), "-c", conf.string()});
  s.publish_url = "rtmp://127.0.0.1:" + std::to_string(port) + "/live/kit";
  s.play_url = s.publish_url;
  return s;
}

std::optional<Server> StartSrtRelay(int port, const std::filesystem::path&) {
  if (!Executable("/usr/bin/srt-live-transmit")) return std::nullopt;
  Server s;
  s.process = std::make_unique<KitProcess>(
      "/usr/bin/srt-live-transmit",
      std::vector<std::string>{"-q", "srt://127.0.0.1:" + std::to_string(port) + "?mode=listener",
                               "srt://127.0.0.1:" + std::to_string(port + 1) + "?mode=listener"});
  s.publish_url = "srt://127.0.0.1:" + std::to_string(port) + "?mode=caller";
  s.play_url = "srt://127.0.0.1:" + std::to_string(port + 1) + "?mode=caller";
  return s;
}

constexpr int kRtspPictures = 30;

// FFmpeg as the RTSP server a publisher announces to; it ends after kRtspPictures pictures.
std::optional<Server> StartRtspListener(int port, const std::filesystem::path& dir) {
  if (!Executable("/usr/bin/ffmpeg")) return std::nullopt;
  Server s;
  s.publish_url = "rtsp://127.0.0.1:" + std::to_string(port) + "/live";
  s.written = (dir / "rtsp.raw").string();
  std::filesystem::remove(s.written);
  s.process = std::make_unique<KitProcess>(
      "/usr/bin/ffmpeg",
      std::vector<std::string>{"-nostdin", "-loglevel", "error", "-rtsp_flags", "listen", "-i",
                               s.publish_url, "-fps_mode", "passthrough", "-frames:v",
                               std::to_string(kRtspPictures), "-f", "rawvideo", "-pix_fmt", "bgr24",
                               s.written});
  return s;
}

// The stamps of the 320x240 BGR pictures read from `in` (nothing stamped: -1), at most `count`.
std::vector<int64_t> ReadStamps(FILE* in, int count) {
  video::BitmapInfoHeader h{};
  h.biWidth = kWidth;
  h.biHeight = -kHeight;  // rawvideo rows come top first
  h.biBitCount = 24;
  std::vector<uint8_t> picture(size_t(kWidth) * kHeight * 3);
  std::vector<int64_t> stamps;
  while (int(stamps.size()) < count &&
         fread(picture.data(), 1, picture.size(), in) == picture.size()) {
    const auto stamp = video::ReadStamp(h, picture.data(), uint32_t(picture.size()));
    stamps.push_back(stamp ? int64_t(stamp->frame_number) : -1);
  }
  return stamps;
}

// `count` pictures back from the server: pulled by an FFmpeg reader, or the ones it wrote.
std::vector<int64_t> PullStamps(Server& server, int count) {
  if (!server.written.empty()) {
    if (!server.process->WaitExit(std::chrono::seconds(20))) return {};
    FILE* in = fopen(server.written.c_str(), "rb");
    if (!in) return {};
    std::vector<int64_t> stamps = ReadStamps(in, count);
    fclose(in);
    return stamps;
  }
  const std::string command = "timeout 20 ffmpeg -nostdin -loglevel error -i '" + server.play_url +
                              "' -fps_mode passthrough -frames:v " + std::to_string(count) +
                              " -f rawvideo -pix_fmt bgr24 pipe:1";
  FILE* pipe = popen(command.c_str(), "r");
  if (!pipe) return {};
  std::vector<int64_t> stamps = ReadStamps(pipe, count);
  pclose(pipe);
  return stamps;
}

// Stamped pictures, in strictly rising order.
void ExpectInOrder(const std::vector<int64_t>& stamps, int count) {
  ASSERT_EQ(int(stamps.size()), count) << "the reader got too few pictures";
  int stamped = 0;
  int64_t last = -1;
  for (int64_t s : stamps) {
    if (s < 0) continue;
    ++stamped;
    EXPECT_GT(s, last);
    last = s;
  }
  EXPECT_GE(stamped, count * 9 / 10);
}

auto PublishLine(const std::string& start) {
  return [start](const std::string& l) { return l.starts_with("publish=\"" + start); };
}

class ProxyPublishTest : public ::testing::TestWithParam<ServerCase> {
 protected:
  kit_test::TempSystemRoot root_;
};

TEST_P(ProxyPublishTest, ServerGetsTheStampsInOrderAndIsTriedAgain) {
  if (!Executable("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  char dir_template[] = "/tmp/kit-media-server-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  const int server_port = FreePorts(2);
  std::optional<Server> server = GetParam().start(server_port, dir);
  if (!server)
    GTEST_SKIP() << GetParam().name << " is not installed (tools/install-deps.sh installs it)";

  RegisterVideoLibrary();
  const int sender_port = FreePorts(1);
  KitProcess sender("sender", {"--device", std::to_string(TestPatternDevice()), "--size",
                               std::to_string(kWidth) + "x" + std::to_string(kHeight), "--codec",
                               GetParam().codec, "--stats", "--port", std::to_string(sender_port)});
  ASSERT_TRUE(WaitForCodecReport(sender_port, kLimit));
  const int ports = FreePorts(2);
  KitProcess proxy(
      "proxy", {"--source", "127.0.0.1:" + std::to_string(sender_port), "--rate", kRate, "--start",
                "--stats", "--port", std::to_string(ports), "--receive-port",
                std::to_string(ports + 1), "--publish", server->publish_url});
  // Published without any kit receiver: the server counts as one.
  ASSERT_TRUE(proxy.WaitLine(PublishLine("Veröffentlicht: " + server->publish_url), kLimit, true));
  ExpectInOrder(PullStamps(*server, 30), 30);

  auto client = StartClient(ports, kRate, FreePorts(2), false);
  ASSERT_TRUE(client->WaitLine(ShownAtLeast(10), kLimit));

  // The server goes away: said, tried again, and the kit's receiver goes on meanwhile.
  server->process.reset();
  ASSERT_TRUE(proxy.WaitLine(PublishLine("Veröffentlichung unterbrochen ("), kLimit));
  const int64_t shown = LastFrames(*client);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  EXPECT_GT(LastFrames(*client), shown + 20) << "the relay waited for the server";

  server = GetParam().start(server_port, dir);
  ASSERT_TRUE(server);
  ASSERT_TRUE(proxy.WaitLine(PublishLine("Veröffentlicht: "), std::chrono::seconds(60)));
  ExpectInOrder(PullStamps(*server, 20), 20);
  std::filesystem::remove_all(dir);
}

INSTANTIATE_TEST_SUITE_P(Servers, ProxyPublishTest,
                         ::testing::Values(ServerCase{"NginxRtmp", "H264", &StartNginxRtmp},
                                           ServerCase{"SrtLiveTransmit", "H264", &StartSrtRelay},
                                           ServerCase{"RtspListener", "H264", &StartRtspListener},
                                           ServerCase{"NginxRtmp", "MJPG", &StartNginxRtmp}),
                         [](const auto& info) {
                           return std::string(info.param.name) + info.param.codec;
                         });

// A sender of the test pattern in H.264 and a proxy that relays it and publishes it to `url`.
class ProxyPublishDeadlineTest : public ::testing::Test {
 protected:
  void Start(const std::string& url) {
    RegisterVideoLibrary();
    const int sender_port = FreePorts(1);
    sender_ = std::make_unique<KitProcess>(
        "sender",
        std::vector<std::string>{"--device", std::to_string(TestPatternDevice()), "--size",
                                 std::to_string(kWidth) + "x" + std::to_string(kHeight), "--codec",
                                 "H264", "--stats", "--port", std::to_string(sender_port)});
    ASSERT_TRUE(WaitForCodecReport(sender_port, kLimit));
    const int ports = FreePorts(2);
    proxy_ = std::make_unique<KitProcess>(
        "proxy",
        std::vector<std::string>{"--source", "127.0.0.1:" + std::to_string(sender_port), "--rate",
                                 kRate, "--start", "--stats", "--port", std::to_string(ports),
                                 "--receive-port", std::to_string(ports + 1), "--publish", url});
  }

  kit_test::TempSystemRoot root_;
  std::unique_ptr<KitProcess> sender_;
  std::unique_ptr<KitProcess> proxy_;
};

// The connection the publisher makes to `listener`, taken within `limit`; -1 when none came.
int AcceptWithin(int listener, std::chrono::seconds limit) {
  pollfd p{listener, POLLIN, 0};
  if (poll(&p, 1, int(std::chrono::milliseconds(limit).count())) != 1) return -1;
  return accept(listener, nullptr, nullptr);
}

TEST_F(ProxyPublishDeadlineTest, AServerThatAcceptsAndNeverAnswersIsGivenUpAndTriedAgain) {
  base::UniqueFd listener(socket(AF_INET, SOCK_STREAM, 0));
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t n = sizeof a;
  ASSERT_EQ(bind(listener.get(), reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(listener.get(), 4), 0);
  ASSERT_EQ(getsockname(listener.get(), reinterpret_cast<sockaddr*>(&a), &n), 0);
  ASSERT_NO_FATAL_FAILURE(
      Start("rtmp://127.0.0.1:" + std::to_string(ntohs(a.sin_port)) + "/live/kit"));
  // The deadline is 5 s; the slack is for a slow machine, not a second figure.
  constexpr auto kSaid = std::chrono::seconds(15);
  for (const int retry_s : {1, 2}) {
    base::UniqueFd peer(AcceptWithin(listener.get(), kLimit));  // read from never, written never
    ASSERT_TRUE(peer.valid()) << "the publisher did not connect";
    EXPECT_TRUE(proxy_->WaitLine(
        PublishLine("Veröffentlichung unterbrochen (Server antwortet nicht binnen 5 s), neuer "
                    "Versuch in " +
                    std::to_string(retry_s) + " s\""),
        kSaid))
        << "attempt " << retry_s;
  }
}

TEST_F(ProxyPublishDeadlineTest, AServerThatStopsReadingIsGivenUpAndTriedAgain) {
  if (!Executable("/usr/bin/ffmpeg")) GTEST_SKIP() << "ffmpeg is not installed";
  char dir_template[] = "/tmp/kit-media-server-XXXXXX";
  ASSERT_NE(mkdtemp(dir_template), nullptr);
  const std::filesystem::path dir = dir_template;
  std::optional<Server> server = StartNginxRtmp(FreePorts(1), dir);
  if (!server) GTEST_SKIP() << "nginx with its RTMP module is not installed";
  ASSERT_NO_FATAL_FAILURE(Start(server->publish_url));
  ASSERT_TRUE(proxy_->WaitLine(PublishLine("Veröffentlicht: " + server->publish_url), kLimit));
  // Stopped, the server keeps the connection open and takes nothing more: once the socket
  // buffers are full (the publisher keeps its own small), no frame gets through.
  ASSERT_EQ(kill(server->process->pid(), SIGSTOP), 0);
  const auto stalled = proxy_->WaitLine(
      PublishLine("Veröffentlichung unterbrochen (Server nimmt seit 5 s nichts an), neuer "
                  "Versuch in 1 s\""),
      std::chrono::seconds(90));
  kill(server->process->pid(), SIGCONT);
  EXPECT_TRUE(stalled) << "the stall was not said";
  // Going again, the server is published to again.
  EXPECT_TRUE(proxy_->WaitLine(PublishLine("Veröffentlicht: "), kLimit));
  server.reset();
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace e2e
