// The proxy's view for browsers, with real processes on loopback: a sender on the test
// pattern, a proxy with --http, and as viewers a plain HTTP reader of /stream.mjpg, a reader
// that never reads, and headless chromium showing the page. Every picture is checked by the
// stamp the test pattern wrote into it.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <thread>

#include <gtest/gtest.h>
#include <QByteArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "client_e2e_support.h"
#include "headless_chromium.h"
#include "host/control_host.h"
#include "host/event_sink.h"
#include "mjpeg_reader.h"
#include "proxy/frame_recoder.h"
#include "support/temp_system_root.h"
#include "video/bitmap_info_header.h"
#include "video/codec.h"
#include "video/video_lib.h"

namespace e2e {
namespace {

constexpr const char* kRate = "20000000";
constexpr auto kLimit = std::chrono::seconds(30);
constexpr auto kPictureLimit = std::chrono::milliseconds(10000);

// A sender on the test pattern and a started proxy on it with its HTTP view.
class HttpViewSetup {
 public:
  explicit HttpViewSetup(const std::string& codec, const std::string& size = "320x240",
                         const std::string& quality = "5000", int fps = 0) {
    RegisterVideoLibrary();
    sender_port = FreePorts(1);
    std::vector<std::string> args{"--device",
                                  std::to_string(TestPatternDevice()),
                                  "--size",
                                  size,
                                  "--codec",
                                  codec,
                                  "--quality",
                                  quality,
                                  "--stats",
                                  "--port",
                                  std::to_string(sender_port)};
    if (fps) args.insert(args.end(), {"--fps", std::to_string(fps)});  // a camera's pace
    sender = std::make_unique<KitProcess>("sender", args);
    sender->Send("quality off");  // the sender keeps the quality it was given
    proxy_ports = FreePorts(3);
    http_port = proxy_ports + 2;
    proxy = std::make_unique<KitProcess>(
        "proxy", std::vector<std::string>{
                     "--source", "127.0.0.1:" + std::to_string(sender_port), "--rate", kRate,
                     "--start", "--stats", "--port", std::to_string(proxy_ports), "--receive-port",
                     std::to_string(proxy_ports + 1), "--http", std::to_string(http_port)});
  }
  bool Ready() {
    return WaitForCodecReport(sender_port, kLimit) && WaitForCodecReport(proxy_ports, kLimit);
  }
  QJsonObject Status() {
    const std::string response = MjpegReader::Get(http_port, "/status.json");
    const size_t body = response.find("\r\n\r\n");
    if (body == std::string::npos) return {};
    return QJsonDocument::fromJson(QByteArray::fromStdString(response.substr(body + 4))).object();
  }

  int sender_port = 0;
  int proxy_ports = 0;
  int http_port = 0;
  std::unique_ptr<KitProcess> sender;
  std::unique_ptr<KitProcess> proxy;
};

// The boundary of a multipart/x-mixed-replace response head, or empty.
std::string BoundaryOf(const std::vector<std::string>& head) {
  const std::string type = MjpegReader::Header(head, "Content-Type");
  const std::string prefix = "multipart/x-mixed-replace; boundary=";
  return type.starts_with(prefix) ? type.substr(prefix.size()) : std::string();
}

// The first quantisation table of a JPEG picture (it follows the encoder's quality), or empty.
std::vector<uint8_t> Quantizers(const std::vector<uint8_t>& jpeg) {
  for (size_t i = 2; i + 4 <= jpeg.size() && jpeg[i] == 0xFF;) {
    const size_t length = size_t(jpeg[i + 2]) << 8 | jpeg[i + 3];
    if (jpeg[i + 1] == 0xDB && i + 5 + 64 <= jpeg.size())
      return std::vector<uint8_t>(jpeg.begin() + ptrdiff_t(i + 5),
                                  jpeg.begin() + ptrdiff_t(i + 69));
    i += 2 + length;
  }
  return {};
}

// The quantisation table of the kit's MJPG compressor at `quality`, from a grey frame
// compressed in this process.
std::vector<uint8_t> KitQuantizers(int16_t quality) {
  struct Sink : host::EventSink<video::_DCodecEvents> {
    std::vector<uint8_t> jpeg;
    void OnFrame(std::intptr_t, std::intptr_t data, int32_t size) override {
      const auto* p = reinterpret_cast<const uint8_t*>(data);
      jpeg.assign(p, p + size);
    }
  } sink;
  auto codec = host::CreateControl<video::_DCodec>(video::kProgIdCodec);
  codec->SetCodec("MJPG");
  codec->SetQuality(quality);
  host::EventConnection connection = host::Connect(codec, &sink);
  video::BitmapInfoHeader h{};
  h.biWidth = 320;
  h.biHeight = 240;
  h.biBitCount = 24;
  h.biSizeImage = 320 * 240 * 3;
  std::vector<uint8_t> grey(h.biSizeImage, 128);
  codec->EncodeFrame(reinterpret_cast<std::intptr_t>(&h),
                     reinterpret_cast<std::intptr_t>(grey.data()), int32_t(grey.size()));
  return Quantizers(sink.jpeg);
}

constexpr int16_t kSenderQuality = 3000;  // unlike the proxy's own JPEG quality

struct CodecCase {
  const char* codec;
  bool passed_through;  // MJPG frames reach the browser as the sender made them
};

class ProxyHttpStreamTest : public ::testing::TestWithParam<CodecCase> {
 protected:
  kit_test::TempSystemRoot root_;
};

TEST_P(ProxyHttpStreamTest, StreamCarriesTheRelayedPicturesInOrder) {
  HttpViewSetup kit(GetParam().codec, "320x240", std::to_string(kSenderQuality));
  ASSERT_TRUE(kit.Ready());
  // Passed through, a picture keeps the sender's compression; made anew, the proxy's.
  const std::vector<uint8_t> expected =
      KitQuantizers(GetParam().passed_through ? kSenderQuality : proxy::FrameRecoder::kJpegQuality);
  ASSERT_FALSE(expected.empty());
  ASSERT_NE(KitQuantizers(kSenderQuality), KitQuantizers(proxy::FrameRecoder::kJpegQuality));

  MjpegReader reader(kit.http_port, "/stream.mjpg");
  ASSERT_TRUE(reader.connected());
  const std::optional<std::vector<std::string>> head = reader.Head(kPictureLimit);
  ASSERT_TRUE(head);
  EXPECT_EQ(head->front(), "HTTP/1.1 200 OK");
  const std::string boundary = BoundaryOf(*head);
  ASSERT_FALSE(boundary.empty()) << MjpegReader::Header(*head, "Content-Type");

  // A viewer alone makes the proxy ask its source: no kit receiver is connected.
  std::optional<uint32_t> last;
  int pictures = 0;
  for (; pictures < 25; ++pictures) {
    const std::optional<std::vector<uint8_t>> jpeg = reader.Next(boundary, kPictureLimit);
    ASSERT_TRUE(jpeg) << "picture " << pictures;
    EXPECT_EQ(Quantizers(*jpeg), expected) << "picture " << pictures;
    const std::optional<video::FrameStamp> stamp = StampOfJpeg(*jpeg);
    ASSERT_TRUE(stamp) << "picture " << pictures << " of " << jpeg->size() << " bytes";
    if (last) EXPECT_GT(stamp->frame_number, *last);
    last = stamp->frame_number;
  }

  QJsonObject status = kit.Status();
  for (int i = 0; i < 50 && status.value("kbits").toInt() == 0; ++i) {  // the first second's figure
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    status = kit.Status();
  }
  EXPECT_EQ(status.value("viewers").toInt(), 1);
  EXPECT_TRUE(status.value("started").toBool());
  EXPECT_GT(status.value("kbits").toInt(), 0);
  EXPECT_TRUE(status.value("text").toString().startsWith("Gestartet, 0 Empf"))
      << status.value("text").toString().toStdString();
  const std::string page = MjpegReader::Get(kit.http_port, "/");
  EXPECT_TRUE(page.starts_with("HTTP/1.1 200 OK")) << page.substr(0, 80);
  EXPECT_NE(page.find("src=\"/stream.mjpg\""), std::string::npos);
  EXPECT_NE(page.find("/status.json"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(Codecs, ProxyHttpStreamTest,
                         ::testing::Values(CodecCase{"MJPG", true}, CodecCase{"H264", false}),
                         [](const auto& info) { return std::string(info.param.codec); });

// A viewer that takes nothing misses frames; the kit's receiver and a viewer that reads
// keep the full frame rate.
TEST(ProxyHttpSlowViewerTest, SlowViewerMissesFramesAndStallsNobody) {
  kit_test::TempSystemRoot root;
  HttpViewSetup kit("MJPG", "640x480", "9000", 25);
  ASSERT_TRUE(kit.Ready());
  MjpegReader stuck(kit.http_port, "/stream.mjpg", 4096);
  ASSERT_TRUE(stuck.connected());
  auto client = StartClient(kit.proxy_ports, kRate, FreePorts(2), false);
  ASSERT_TRUE(client->WaitLine(ShownAtLeast(20), kLimit));

  MjpegReader reader(kit.http_port, "/stream.mjpg");
  const std::optional<std::vector<std::string>> head = reader.Head(kPictureLimit);
  ASSERT_TRUE(head);
  const std::string boundary = BoundaryOf(*head);
  ASSERT_TRUE(reader.Next(boundary, kPictureLimit));
  // The stuck viewer's socket buffers are full once it starts to miss frames.
  for (int i = 0; i < 100 && kit.Status().value("dropped").toInteger() == 0; ++i) {
    ASSERT_TRUE(reader.Next(boundary, kPictureLimit));
  }

  const QJsonObject before = kit.Status();
  const int64_t relayed_before = before.value("frames").toInteger();
  const int64_t dropped_before = before.value("dropped").toInteger();
  const int64_t shown_before = LastFrames(*client);
  std::optional<uint32_t> first, last;
  int pictures = 0, disorder = 0;
  const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(3);
  while (std::chrono::steady_clock::now() < end) {
    const std::optional<std::vector<uint8_t>> jpeg = reader.Next(boundary, kPictureLimit);
    ASSERT_TRUE(jpeg);
    const std::optional<video::FrameStamp> stamp = StampOfJpeg(*jpeg);
    ASSERT_TRUE(stamp);
    if (last && stamp->frame_number <= *last) ++disorder;
    if (!first) first = stamp->frame_number;
    last = stamp->frame_number;
    ++pictures;
  }
  const QJsonObject status = kit.Status();
  const int64_t relayed = status.value("frames").toInteger() - relayed_before;
  const int64_t dropped = status.value("dropped").toInteger() - dropped_before;
  // The client's figure for the same time comes with its next line; it may count more.
  std::this_thread::sleep_for(std::chrono::milliseconds(1500));
  const int64_t shown = LastFrames(*client) - shown_before;
  std::printf(
      "relayed %lld frames in 3 s: reading viewer %d, kit client %lld, stuck viewer "
      "missed %lld\n",
      static_cast<long long>(relayed), pictures, static_cast<long long>(shown),
      static_cast<long long>(dropped));
  EXPECT_EQ(status.value("viewers").toInt(), 2);
  EXPECT_EQ(disorder, 0);
  EXPECT_GT(relayed, 50);
  // The reading viewer missed hardly a frame between its first and last picture.
  EXPECT_GE(pictures, int(*last - *first) * 9 / 10 + 1);
  EXPECT_GE(pictures, relayed * 8 / 10);
  EXPECT_GE(shown, relayed * 8 / 10);
  // The stuck viewer's socket filled up long ago: it misses nearly every frame.
  EXPECT_GT(dropped, relayed * 8 / 10);
}

// What a person sees: chromium opens the page, and the picture it shows carries the test
// pattern's stamps, advancing.
TEST(ProxyBrowserTest, PageShowsTheLivePicture) {
  const std::string browser = HeadlessChromium::Find();
  if (browser.empty()) GTEST_SKIP() << "chromium is not installed (tools/install-deps.sh)";
  kit_test::TempSystemRoot root;
  HttpViewSetup kit("MJPG");
  ASSERT_TRUE(kit.Ready());
  HeadlessChromium chromium(browser);
  ASSERT_TRUE(chromium.running());
  ASSERT_TRUE(chromium.Open("http://127.0.0.1:" + std::to_string(kit.http_port) + "/"));

  auto grab_stamp = [&]() -> std::optional<ShownPicture> {
    const auto deadline = std::chrono::steady_clock::now() + kLimit;
    while (std::chrono::steady_clock::now() < deadline) {
      if (std::optional<ShownPicture> shown = GrabShownPicture(chromium, "bild", "status"))
        return shown;
      std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return std::nullopt;
  };
  const std::optional<ShownPicture> first = grab_stamp();
  ASSERT_TRUE(first) << "no stamped picture on the page";
  std::this_thread::sleep_for(std::chrono::milliseconds(700));
  const std::optional<ShownPicture> second = grab_stamp();
  ASSERT_TRUE(second);
  EXPECT_GT(second->stamp.frame_number, first->stamp.frame_number);
  std::printf("browser-side latency: %.1f ms and %.1f ms (frames %u, %u)\n", first->latency_ms,
              second->latency_ms, first->stamp.frame_number, second->stamp.frame_number);
  EXPECT_GT(second->latency_ms, 0);
  EXPECT_LT(second->latency_ms, 2000);
  // The page's figures: the relay's status text with the source's rate, and the viewer. The
  // page asks for them once a second, so its first answer may come before the picture's viewer
  // was counted and before the source's first rate.
  auto figures_shown = [](const std::string& text) {
    return text.find("kBit/s") != std::string::npos &&
           text.find("Im Browser: 1") != std::string::npos;
  };
  std::string text = second->text;
  const auto deadline = std::chrono::steady_clock::now() + kLimit;
  while (!figures_shown(text) && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    if (const std::optional<ShownPicture> later = grab_stamp()) text = later->text;
  }
  EXPECT_NE(text.find("Gestartet"), std::string::npos) << text;
  EXPECT_NE(text.find("kBit/s"), std::string::npos) << text;
  EXPECT_NE(text.find("Im Browser: 1"), std::string::npos) << text;
}

// What a browser view answers to `request` followed by `padding` bytes of "a", sent on one
// connection: everything until the proxy closes it; `closed` says whether it did within 15 s.
std::string Exchange(int port, const std::string& request, size_t padding, bool& closed) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  closed = false;
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return {};
  }
  // The padding goes from a thread of its own: the proxy may answer before it has all.
  std::thread sender([fd, &request, padding] {
    const timeval limit{15, 0};
    setsockopt(fd, SOL_SOCKET, SO_SNDTIMEO, &limit, sizeof limit);
    send(fd, request.data(), request.size(), MSG_NOSIGNAL);
    const std::string chunk(1 << 20, 'a');
    for (size_t left = padding; left > 0;) {
      const ssize_t n = send(fd, chunk.data(), std::min(left, chunk.size()), MSG_NOSIGNAL);
      if (n <= 0) break;
      left -= size_t(n);
    }
  });
  const timeval limit{15, 0};
  setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &limit, sizeof limit);
  std::string answer;
  char buffer[65536];
  ssize_t n;
  while ((n = recv(fd, buffer, sizeof buffer, 0)) > 0) answer.append(buffer, size_t(n));
  closed = n == 0 || errno == ECONNRESET;  // not when the limit passed first
  shutdown(fd, SHUT_RDWR);                 // ends the sender's wait
  sender.join();
  close(fd);
  return answer;
}

// The status lines in `answer`, in turn (an answer's body may end without a line end, and
// none of these bodies holds "HTTP/1.").
std::vector<std::string> StatusLines(const std::string& answer) {
  std::vector<std::string> lines;
  for (size_t at = answer.find("HTTP/1."); at != std::string::npos;
       at = answer.find("HTTP/1.", at + 1))
    lines.push_back(answer.substr(at, answer.find("\r\n", at) - at));
  return lines;
}

struct Manner {
  const char* name;
  std::string request;
  std::vector<std::string> statuses;  // the answers' status lines, in turn
  std::string header = {};            // a header line one of the answers has
  size_t padding = 0;
};

// Each request a browser view may get is answered as a real HTTP server answers it, and the
// connection ends where it must.
TEST(ProxyHttpMannersTest, EveryRequestIsAnsweredAsNamed) {
  kit_test::TempSystemRoot root;
  RegisterVideoLibrary();
  const int ports = FreePorts(3);
  KitProcess proxy("proxy", {"--stats", "--port", std::to_string(ports), "--receive-port",
                             std::to_string(ports + 1), "--http", std::to_string(ports + 2)});
  const auto ready = std::chrono::steady_clock::now() + kLimit;
  while (!MjpegReader::Get(ports + 2, "/status.json").starts_with("HTTP/1.1 200") &&
         std::chrono::steady_clock::now() < ready)
    std::this_thread::sleep_for(std::chrono::milliseconds(100));

  const std::string host = "Host: 127.0.0.1\r\n";
  const std::string last = "GET /status.json HTTP/1.1\r\n" + host + "Connection: close\r\n\r\n";
  const std::string ok = "HTTP/1.1 200 OK";
  const std::string not_allowed = "HTTP/1.1 405 Method Not Allowed";
  const std::string allow = "Allow: GET, HEAD";
  const std::vector<Manner> manners = {
      {"keep-alive, then Connection: close",
       "GET /status.json HTTP/1.1\r\n" + host + "\r\n" + last,
       {ok, ok},
       "Connection: close"},
      {"HEAD has no body", "HEAD / HTTP/1.1\r\n" + host + "\r\n" + last, {ok, ok}},
      {"HEAD of the endless stream ends", "HEAD /stream.mjpg HTTP/1.1\r\n" + host + "\r\n", {ok}},
      {"HTTP/1.0 ends after the answer", "GET /status.json HTTP/1.0\r\n\r\n", {ok}},
      {"unknown path",
       "GET /nothing HTTP/1.1\r\n" + host + "\r\n" + last,
       {"HTTP/1.1 404 Not Found", ok}},
      {"DELETE", "DELETE / HTTP/1.1\r\n" + host + "\r\n", {not_allowed}, allow},
      {"POST", "POST / HTTP/1.1\r\n" + host + "Content-Length: 3\r\n\r\nabc", {not_allowed}, allow},
      {"OPTIONS *", "OPTIONS * HTTP/1.1\r\n" + host + "\r\n", {not_allowed}, allow},
      {"CONNECT", "CONNECT 127.0.0.1:80 HTTP/1.1\r\n" + host + "\r\n", {not_allowed}, allow},
      {"FOO", "FOO / HTTP/1.1\r\n" + host + "\r\n", {not_allowed}, allow},
      {"HTTP/1.1 without Host", "GET / HTTP/1.1\r\n\r\n", {"HTTP/1.1 400 Bad Request"}},
      {"HTTP/9.9",
       "GET / HTTP/9.9\r\n" + host + "\r\n",
       {"HTTP/1.1 505 HTTP Version Not Supported"}},
      {"a 100 MB header line",
       "GET / HTTP/1.1\r\n" + host + "X-Long: ",
       {"HTTP/1.1 431 Request Header Fields Too Large"},
       "",
       size_t(100) << 20},
      {"a 1 GB body",
       "GET / HTTP/1.1\r\n" + host + "Content-Length: 1073741824\r\n\r\n",
       {"HTTP/1.1 413 Content Too Large"}},
      {"a head that never ends", "GET / HTTP/1.1\r\n" + host, {"HTTP/1.1 408 Request Timeout"}},
  };
  for (const Manner& m : manners) {
    SCOPED_TRACE(m.name);
    bool closed = false;
    const std::string answer = Exchange(ports + 2, m.request, m.padding, closed);
    EXPECT_EQ(StatusLines(answer), m.statuses) << answer.substr(0, 300);
    EXPECT_TRUE(closed);
    if (!m.header.empty()) {
      EXPECT_NE(answer.find("\r\n" + m.header + "\r\n"), std::string::npos);
    }
    if (m.request.starts_with("HEAD")) {  // the page's text would follow the first head
      EXPECT_EQ(answer.find("stream.mjpg"), std::string::npos);
    }
  }
}

// An HTTP port that cannot be had is named, and ends the proxy as its other ports do.
TEST(ProxyHttpPortTest, TakenPortIsNamedAndEndsTheProxy) {
  kit_test::TempSystemRoot root;
  RegisterVideoLibrary();
  const int ports = FreePorts(3);
  const int held = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(ports + 2));
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  ASSERT_EQ(listen(held, 1), 0);
  KitProcess proxy("proxy", {"--stats", "--port", std::to_string(ports), "--receive-port",
                             std::to_string(ports + 1), "--http", std::to_string(ports + 2)});
  EXPECT_TRUE(proxy.WaitLine(
      [&](const std::string& l) {
        return l.starts_with("error=\"Der HTTP-Port " + std::to_string(ports + 2) +
                             " kann nicht geöffnet werden: ");
      },
      kLimit, true));
  EXPECT_EQ(proxy.WaitExit(kLimit), 1);
  close(held);
}

}  // namespace
}  // namespace e2e
