// Hostile datagrams and a bad network against real programs on loopback. A frame header that
// claims a picture of gigabytes costs a client no memory, directly or through a proxy; a frame
// of another format than the stream's costs one frame and leaves nothing behind; a relay
// that drops, duplicates and reorders datagrams makes frames go missing but never shows a
// picture the sender did not send.
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <fstream>
#include <sstream>

#include "client_e2e_support.h"
#include "lossy_relay.h"
#include "mjpeg_reader.h"
#include "sent_pictures.h"
#include "support/temp_system_root.h"
#include "video/bitmap_info_header.h"

#if defined(__SANITIZE_ADDRESS__)
constexpr bool kAddressSanitizer = true;  // reserves terabytes of address space: no RLIMIT_AS
#else
constexpr bool kAddressSanitizer = false;
#endif

namespace e2e {
namespace {

constexpr const char* kRate = "20000000";
constexpr auto kLimit = std::chrono::seconds(30);
constexpr int64_t kMegabyte = 1024 * 1024;

// A figure of /proc/<pid>/status in bytes (VmHWM: peak resident memory).
int64_t ProcStatus(pid_t pid, const std::string& key) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/status");
  for (std::string line; std::getline(in, line);)
    if (line.rfind(key + ":", 0) == 0) return std::stoll(line.substr(key.size() + 1)) * 1024;
  return -1;
}

// The memory limit of prlimit --as, set on the running program: what it uses now and 1.5 GB,
// room enough for one 16384 x 16384 picture to show in the peak figure, never for 65536^2.
void LimitAddressSpace(pid_t pid) {
  if (kAddressSanitizer) return;
  const rlim_t limit = rlim_t(ProcStatus(pid, "VmSize") + 1536 * kMegabyte);
  const rlimit r{limit, limit};
  ASSERT_EQ(prlimit(pid, RLIMIT_AS, &r, nullptr), 0) << std::strerror(errno);
}

// One datagram holding one whole frame: marker, length, a bare header and `data` bytes.
std::vector<uint8_t> FrameDatagram(int32_t width, int32_t height, uint16_t bits,
                                   uint32_t compression, uint32_t data) {
  video::BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = bits;
  h.biCompression = compression;
  h.biSizeImage = compression ? data : 0;
  const uint32_t length = uint32_t(sizeof h) + data;
  std::vector<uint8_t> d = {0xFE,
                            0xD5,
                            0x34,
                            0x21,
                            0x00,
                            uint8_t(length),
                            uint8_t(length >> 8),
                            uint8_t(length >> 16),
                            uint8_t(length >> 24)};
  const auto* p = reinterpret_cast<const uint8_t*>(&h);
  d.insert(d.end(), p, p + sizeof h);  // these headers hold no marker prefix
  d.resize(d.size() + data, 0x11);
  return d;
}

std::vector<std::vector<uint8_t>> HostileDatagrams() {
  // Each claims no data bytes, or as good as none: 65536 x 65536 at 8 bits is 2^32 bytes, 0 in
  // 32 bits; at 0 bits a picture needs no bytes at all; a codec's frame claims its own size.
  const uint32_t mjpg = video::MakeFourCC('M', 'J', 'P', 'G');
  std::vector<std::vector<uint8_t>> d;
  for (uint16_t bits : {0, 8}) {
    d.push_back(FrameDatagram(16384, 16384, bits, 0, 0));
    d.push_back(FrameDatagram(65536, 65536, bits, 0, 0));
    d.push_back(FrameDatagram(640, INT_MIN, bits, 0, 0));
    d.push_back(FrameDatagram(INT_MAX, 480, bits, 0, 0));
  }
  for (auto [w, h] : {std::pair{16384, 16384}, {65536, 65536}, {640, INT_MIN}, {INT_MAX, 480}})
    d.push_back(FrameDatagram(w, h, 24, mjpg, 9));
  return d;
}

// Frames of another format than the stream's (320 x 240 MJPG), each in one datagram with nine
// bytes that decode to nothing: MJPG of other sizes, up to the largest a frame may claim, and
// the formats whose decoders would draw what they are given.
std::vector<std::vector<uint8_t>> OtherFormatDatagrams() {
  const uint32_t mjpg = video::MakeFourCC('M', 'J', 'P', 'G');
  return {FrameDatagram(640, 480, 24, mjpg, 9), FrameDatagram(4096, 4096, 24, mjpg, 9),
          FrameDatagram(8192, 8192, 24, mjpg, 9),
          FrameDatagram(320, 240, 24, video::MakeFourCC('H', 'F', 'Y', 'U'), 9),
          FrameDatagram(320, 240, 16, video::MakeFourCC('m', 's', 'v', 'c'), 9)};
}

void SendDatagram(int port, const std::vector<uint8_t>& d) {
  const int fd = socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(uint16_t(port));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sendto(fd, d.data(), d.size(), 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  close(fd);
}

void SendDatagrams(int port, int rounds) {
  for (int r = 0; r < rounds; ++r) {
    for (const auto& d : HostileDatagrams()) SendDatagram(port, d);
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

// A figure of the client's latest --stats line.
int64_t LastNumber(KitProcess& client, const std::string& key) {
  int64_t value = -1;
  for (const std::string& l : client.Lines())
    if (auto n = Number(l, key)) value = *n;
  return value;
}

int ReceivePort(KitProcess& client) {
  const std::optional<std::string> caption = client.WaitLine(
      [](const std::string& l) { return l.rfind("caption=", 0) == 0; }, kLimit, true);
  if (!caption) return 0;
  const size_t gt = caption->find("> ");
  return gt == std::string::npos ? 0 : std::atoi(caption->c_str() + gt + 2);
}

class HostileE2eTest : public ::testing::Test {
 protected:
  void SetUp() override {
    RegisterVideoLibrary();
    sender_port_ = FreePorts(1);
    sender_ = std::make_unique<KitProcess>(
        "sender", std::vector<std::string>{"--device", std::to_string(TestPatternDevice()),
                                           "--codec", "MJPG", "--quality", quality_, "--stats",
                                           "--port", std::to_string(sender_port_)});
    ASSERT_TRUE(WaitForCodecReport(sender_port_, std::chrono::seconds(20))) << "no sender";
  }

  // Streams until the client is warm, sends the hostile datagrams to `target_port`, and checks
  // that frames go on and the client's peak memory stayed within 64 MB of its warm figure.
  void Attack(KitProcess& client, int target_port, std::vector<KitProcess*> also = {}) {
    ASSERT_TRUE(client.WaitLine(ShownAtLeast(40), kLimit)) << "no frames before the attack";
    also.push_back(&client);
    std::vector<int64_t> normal;
    for (KitProcess* p : also) {
      LimitAddressSpace(p->pid());
      normal.push_back(ProcStatus(p->pid(), "VmHWM"));
    }
    SendDatagrams(target_port, 10);
    const int64_t after = LastFrames(client);
    EXPECT_TRUE(client.WaitLine(ShownAtLeast(after + 25), kLimit)) << "real frames stopped";
    for (size_t i = 0; i < also.size(); ++i) {
      EXPECT_FALSE(also[i]->WaitExit(std::chrono::seconds(0))) << also[i]->name() << " ended";
      const int64_t peak = ProcStatus(also[i]->pid(), "VmHWM");
      EXPECT_LE(peak, normal[i] + 64 * kMegabyte)
          << also[i]->name() << " peak " << peak / kMegabyte << " MB, normal "
          << normal[i] / kMegabyte << " MB";
      RecordProperty(also[i]->name() + "_peak_growth_kb",
                     std::to_string((peak - normal[i]) / 1024));
    }
  }

  // Streams until the client is warm, then sends the frames of other formats to `target_port`
  // one by one. Each costs at most the real frame it interrupted: the next ones are shown,
  // none of the bogus ones is drawn, and no memory for a claimed picture stays behind.
  void SendOtherFormats(KitProcess& client, int target_port, std::vector<KitProcess*> also = {}) {
    ASSERT_TRUE(client.WaitLine(ShownAtLeast(40), kLimit)) << "no frames before the attack";
    also.push_back(&client);
    std::vector<int64_t> resident, peak;
    for (KitProcess* p : also) {
      LimitAddressSpace(p->pid());
      resident.push_back(ProcStatus(p->pid(), "VmRSS"));
      peak.push_back(ProcStatus(p->pid(), "VmHWM"));
    }
    const int64_t gaps = LastNumber(client, "stamp_gaps");
    const int64_t unstamped = LastFrames(client) - LastNumber(client, "stamped");
    const auto datagrams = OtherFormatDatagrams();
    for (const auto& d : datagrams) {
      SendDatagram(target_port, d);
      const int64_t after = LastFrames(client);
      ASSERT_TRUE(client.WaitLine(ShownAtLeast(after + 10), std::chrono::seconds(10)))
          << "the picture froze after a frame of " << d.size() << " bytes";
    }
    const int64_t after = LastFrames(client);
    ASSERT_TRUE(client.WaitLine(ShownAtLeast(after + 10), kLimit));
    EXPECT_LE(LastNumber(client, "stamp_gaps") - gaps, int64_t(datagrams.size()))
        << client.Lines().back();
    EXPECT_EQ(LastFrames(client) - LastNumber(client, "stamped"), unstamped)
        << "a bogus frame was drawn: " << client.Lines().back();
    for (size_t i = 0; i < also.size(); ++i) {
      EXPECT_FALSE(also[i]->WaitExit(std::chrono::seconds(0))) << also[i]->name() << " ended";
      const int64_t now = ProcStatus(also[i]->pid(), "VmRSS");
      // AddressSanitizer keeps freed blocks in quarantine and writes shadow for new ones.
      if (!kAddressSanitizer)
        EXPECT_LE(now, resident[i] + 16 * kMegabyte)
            << also[i]->name() << " resident " << now / kMegabyte << " MB, before "
            << resident[i] / kMegabyte << " MB";
      EXPECT_LE(ProcStatus(also[i]->pid(), "VmHWM"), peak[i] + 64 * kMegabyte) << also[i]->name();
      RecordProperty(also[i]->name() + "_resident_growth_kb",
                     std::to_string((now - resident[i]) / 1024));
    }
    RecordProperty("client_status", client.Lines().back());
  }

  // A proxy of the sender with its command port on `ports` and its receive port on the next;
  // null when it does not answer.
  std::unique_ptr<KitProcess> StartProxy(int ports) {
    auto proxy = std::make_unique<KitProcess>(
        "proxy",
        std::vector<std::string>{"--source", "127.0.0.1:" + std::to_string(sender_port_), "--rate",
                                 kRate, "--start", "--stats", "--port", std::to_string(ports),
                                 "--receive-port", std::to_string(ports + 1)});
    if (!WaitForCodecReport(ports, kLimit)) return nullptr;
    return proxy;
  }

  kit_test::TempSystemRoot root_;
  std::string quality_ = "5000";
  int sender_port_ = 0;
  std::unique_ptr<KitProcess> sender_;
};

TEST_F(HostileE2eTest, OversizedHeadersSentToAClient) {
  auto client = StartClient(sender_port_, kRate, FreePorts(2), false);
  const int port = ReceivePort(*client);
  ASSERT_GT(port, 0);
  Attack(*client, port);
}

TEST_F(HostileE2eTest, OversizedHeadersSentThroughAProxy) {
  const int ports = FreePorts(2);
  auto proxy = StartProxy(ports);
  ASSERT_TRUE(proxy) << "no proxy";
  Attack(*StartClient(ports, kRate, FreePorts(2), false), ports + 1, {proxy.get()});
}

TEST_F(HostileE2eTest, FramesOfAnotherFormatSentToAClient) {
  auto client = StartClient(sender_port_, kRate, FreePorts(2), false);
  const int port = ReceivePort(*client);
  ASSERT_GT(port, 0);
  SendOtherFormats(*client, port);
}

// The proxy relays the bogus frames as they came; its TCP receiver refuses them one by one.
TEST_F(HostileE2eTest, FramesOfAnotherFormatThroughAProxyToATcpReceiver) {
  const int ports = FreePorts(2);
  auto proxy = StartProxy(ports);
  ASSERT_TRUE(proxy) << "no proxy";
  SendOtherFormats(*StartClient(ports, kRate, FreePorts(2), true), ports + 1, {proxy.get()});
}

// A proxy started on the sender, with its browser view.
struct ProxyWithView {
  explicit ProxyWithView(int sender_port)
      : ports(FreePorts(3)),
        process("proxy", {"--source", "127.0.0.1:" + std::to_string(sender_port), "--rate", kRate,
                          "--start", "--stats", "--port", std::to_string(ports), "--receive-port",
                          std::to_string(ports + 1), "--http", std::to_string(ports + 2)}) {}
  int http_port() const { return ports + 2; }
  int ports;
  KitProcess process;
};

// A TCP connection to the browser view on loopback, from `from` (127.0.0.1 when 0); -1 when
// none could be had. Non-blocking when `wait` is false.
int ConnectToView(int port, uint32_t from = 0, bool wait = true) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC | (wait ? 0 : SOCK_NONBLOCK), 0);
  if (fd < 0) return -1;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  if (from) {
    a.sin_addr.s_addr = htonl(from);
    if (bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
      close(fd);
      return -1;
    }
  }
  a.sin_port = htons(uint16_t(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
    close(fd);
    return -1;
  }
  return fd;
}

// Requests sent one after the other on one connection, whose answers the sender never reads,
// cost the proxy no memory beyond its socket buffers.
TEST_F(HostileE2eTest, PipelinedUnreadRequestsThroughTheBrowserView) {
  ProxyWithView proxy(sender_port_);
  ASSERT_TRUE(WaitForCodecReport(proxy.ports, kLimit)) << "no proxy";
  LimitAddressSpace(proxy.process.pid());
  const int64_t normal = ProcStatus(proxy.process.pid(), "VmHWM");
  const int fd = ConnectToView(proxy.http_port(), 0, false);
  ASSERT_GE(fd, 0);
  std::string requests;
  for (int i = 0; i < 200000; ++i) requests += "GET / HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  // Until all is sent, or the proxy has taken nothing for two seconds.
  size_t sent = 0;
  auto idle_since = std::chrono::steady_clock::now();
  while (sent < requests.size() &&
         std::chrono::steady_clock::now() - idle_since < std::chrono::seconds(2)) {
    const ssize_t n = send(fd, requests.data() + sent, requests.size() - sent, MSG_NOSIGNAL);
    if (n > 0) {
      sent += size_t(n);
      idle_since = std::chrono::steady_clock::now();
    } else {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));  // what was taken, answered
  EXPECT_FALSE(proxy.process.WaitExit(std::chrono::seconds(0))) << "the proxy ended";
  const int64_t peak = ProcStatus(proxy.process.pid(), "VmHWM");
  EXPECT_LE(peak, normal + 64 * kMegabyte)
      << "peak " << peak / kMegabyte << " MB, normal " << normal / kMegabyte << " MB";
  RecordProperty("proxy_peak_growth_kb", std::to_string((peak - normal) / 1024));
  RecordProperty("request_bytes_taken", std::to_string(sent));
  close(fd);
}

// One address holds at most 16 connections to the browser view; the ones beyond are closed
// at once, and another address is still served.
TEST_F(HostileE2eTest, ConnectionsFromOneAddressAreCapped) {
  ProxyWithView proxy(sender_port_);
  ASSERT_TRUE(WaitForCodecReport(proxy.ports, kLimit)) << "no proxy";
  const uint32_t attacker = (127u << 24) + 9;
  std::vector<int> idle;
  for (int i = 0; i < 20; ++i) idle.push_back(ConnectToView(proxy.http_port(), attacker));
  // Closed ones end within two seconds; the others stay until the idle deadline (5 s).
  int closed = 0;
  const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(2);
  for (int fd : idle) {
    ASSERT_GE(fd, 0);
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        until - std::chrono::steady_clock::now());
    pollfd p{fd, POLLIN, 0};
    char byte;
    if (poll(&p, 1, int(std::max<int64_t>(left.count(), 0))) == 1 && recv(fd, &byte, 1, 0) <= 0)
      ++closed;
  }
  EXPECT_EQ(closed, 4);
  const int other = ConnectToView(proxy.http_port(), attacker + 1);
  ASSERT_GE(other, 0);
  const std::string request = "GET /status.json HTTP/1.0\r\n\r\n";
  ASSERT_EQ(send(other, request.data(), request.size(), MSG_NOSIGNAL), ssize_t(request.size()));
  char head[12] = {};
  EXPECT_EQ(recv(other, head, sizeof head, MSG_WAITALL), ssize_t(sizeof head));
  EXPECT_EQ(std::string(head, sizeof head), "HTTP/1.1 200");
  close(other);
  for (int fd : idle) close(fd);
}

// Half-sent requests from many addresses, more than the proxy has descriptors for, leave its
// command port answering and its stream flowing.
TEST_F(HostileE2eTest, SlowRequestsUnderADescriptorLimit) {
  ProxyWithView proxy(sender_port_);
  ASSERT_TRUE(WaitForCodecReport(proxy.ports, kLimit)) << "no proxy";
  auto client = StartClient(proxy.ports, kRate, FreePorts(2), true);
  ASSERT_TRUE(client->WaitLine(ShownAtLeast(40), kLimit)) << "no frames before the attack";
  const rlimit descriptors{1024, 1024};
  ASSERT_EQ(prlimit(proxy.process.pid(), RLIMIT_NOFILE, &descriptors, nullptr), 0)
      << std::strerror(errno);
  rlimit own{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &own), 0);
  own.rlim_cur = own.rlim_max;
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &own), 0);
  ASSERT_GE(own.rlim_cur, rlim_t(1200)) << "this test needs 1200 descriptors";

  // Ten from each of 110 loopback addresses, each stopping in the middle of its head.
  std::vector<int> slow;
  for (int i = 0; i < 1100; ++i) {
    const int fd = ConnectToView(proxy.http_port(), (127u << 24) + 2 + uint32_t(i / 10), false);
    if (fd >= 0) slow.push_back(fd);
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(500));  // the connects complete
  for (int fd : slow) send(fd, "GET / HTTP/1.1\r\nHo", 19, MSG_NOSIGNAL);

  const int64_t after = LastFrames(*client);
  const auto asked = std::chrono::steady_clock::now();
  EXPECT_TRUE(WaitForCodecReport(proxy.ports, std::chrono::seconds(5))) << "no command answer";
  const auto answered = std::chrono::steady_clock::now() - asked;
  EXPECT_LT(answered, std::chrono::seconds(1));
  RecordProperty(
      "command_answer_ms",
      std::to_string(std::chrono::duration_cast<std::chrono::milliseconds>(answered).count()));
  EXPECT_TRUE(client->WaitLine(ShownAtLeast(after + 25), kLimit)) << "the stream stopped";
  // A viewer from another address is served beside them.
  EXPECT_TRUE(MjpegReader::Get(proxy.http_port(), "/status.json").starts_with("HTTP/1.1 200"));
  EXPECT_FALSE(proxy.process.WaitExit(std::chrono::seconds(0))) << "the proxy ended";
  for (int fd : slow) close(fd);
}

struct Network {
  const char* name;
  Impairment impairment;
};

void PrintTo(const Network& n, std::ostream* os) {
  *os << n.name;
}

class LossyNetworkE2eTest : public HostileE2eTest, public ::testing::WithParamInterface<Network> {};

// Every picture the client shows is one the sender sent: by its stamp and by the hash of the
// whole decoded picture. Frames go missing, and the stream goes on.
TEST_P(LossyNetworkE2eTest, NoShownFrameDiffersFromASentOne) {
  const int relay_port = FreePorts(2);
  const std::string log = (root_.path() / "frames.log").string();
  const std::string rate = kRate;
  LossyRelay relay(sender_port_, relay_port, relay_port + 1, rate, GetParam().impairment, 4711);
  KitProcess client("client",
                    {"--connect", "127.0.0.1:" + std::to_string(relay_port + 1), "--rate", rate,
                     "--stats", "--first-port", std::to_string(FreePorts(2)), "--frame-log", log});
  ASSERT_TRUE(client.WaitLine(ShownAtLeast(150), std::chrono::seconds(60)))
      << "too few frames shown";
  const int64_t mid = LastFrames(client);
  // The stream goes on.
  ASSERT_TRUE(client.WaitLine(ShownAtLeast(mid + 50), kLimit)) << "the stream stopped";
  relay.Stop();
  std::this_thread::sleep_for(std::chrono::milliseconds(300));

  const SentPictures sent = DecodeSentStream(relay.SentStream());
  ASSERT_GT(sent.by_stamp.size(), 100u);
  std::ifstream in(log);
  int shown = 0, stamped = 0;
  uint32_t last_stamp = 0;
  for (std::string line; std::getline(in, line);) {
    ++shown;
    char stamp_text[32] = {};
    unsigned long long hash = 0;
    ASSERT_EQ(std::sscanf(line.c_str(), "stamp=%31s hash=%llx", stamp_text, &hash), 2) << line;
    EXPECT_TRUE(sent.hashes.count(hash)) << "a picture the sender never sent: " << line;
    if (std::string(stamp_text) != "-") {
      ++stamped;
      const uint32_t stamp = uint32_t(std::stoul(stamp_text));
      const auto it = sent.by_stamp.find(stamp);
      ASSERT_NE(it, sent.by_stamp.end()) << line;
      EXPECT_EQ(it->second, hash) << "frame " << stamp << " differs from the one sent";
      last_stamp = stamp;
    }
  }
  EXPECT_GT(stamped, 150);
  // Frames were lost on the way, and the last ones shown are among the last ones sent.
  EXPECT_LT(int64_t(shown), sent.frames);
  EXPECT_GT(relay.dropped(), 0);
  EXPECT_GT(relay.duplicated() + relay.reordered(), 0);
  EXPECT_GT(last_stamp, sent.by_stamp.rbegin()->first - 50);
  RecordProperty("sent_frames", std::to_string(sent.frames));
  RecordProperty("shown_frames", std::to_string(shown));
  RecordProperty("client_status", client.Lines().back());
  RecordProperty("relay", std::to_string(relay.datagrams()) + " datagrams, " +
                              std::to_string(relay.pieces()) + " pieces, " +
                              std::to_string(relay.dropped()) + " dropped, " +
                              std::to_string(relay.duplicated()) + " duplicated, " +
                              std::to_string(relay.reordered()) + " reordered");
}

INSTANTIATE_TEST_SUITE_P(Loss, LossyNetworkE2eTest,
                         // Pieces of 1400 bytes: a frame spans several, so a lost one that
                         // held a frame's marker leaves the frame before it damaged but of
                         // full length, the case the decoder must refuse.
                         ::testing::Values(Network{"OnePercent", {0.01, 0.01, 0.01, 1400}},
                                           Network{"FivePercent", {0.05, 0.01, 0.01, 1400}}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace e2e
