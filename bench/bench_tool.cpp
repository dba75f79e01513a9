// The pieces bench/run needs around the kit's programs and the reference tools:
//
//   bench_tool device                      the test pattern's device number
//   bench_tool ports N                     the first of N consecutive ports free for TCP and
//                                          UDP now (20000 .. 32000, fit for the 16-bit ports)
//   bench_tool source WxH FPS SECONDS      stamped test-pattern frames (24-bit, the camera's
//                                          own bytes) to stdout, live at FPS
//   bench_tool read WxH FILE               such frames from stdin; one latency line per frame
//                                          into FILE, as client --latency-log writes them
//   bench_tool render-cost WxH             CPU ms the test pattern spends drawing one frame
//   bench_tool receivers PORT N RATE SECONDS FIRST
//                                          N UDP receivers on FIRST.. ask 127.0.0.1:PORT for
//                                          the stream at RATE, acknowledge as that many
//                                          clients do (each its NOTIFY every 10 frames' time,
//                                          at a phase of its own) and drain it; "started"
//                                          once all are, the bytes at the end
//   bench_tool receiver-limit N            lets the sender of this system root serve N
//                                          receivers from one host (the fan-out run's)
//   bench_tool sinks N SECONDS FIRST       N UDP receivers on FIRST.. that drain whatever
//                                          comes ("ready" once bound, then the bytes)
//   bench_tool acknowledge PORT N SECONDS FIRST
//                                          only the acknowledgements of N such receivers
//                                          on FIRST.. to 127.0.0.1:PORT, no stream; the
//                                          number answered at the end
//   bench_tool command-floor PORT SECONDS  the least a command server can spend on them:
//                                          one thread that waits in poll, accepts, reads
//                                          and closes on 127.0.0.1:PORT; the connections
//                                          and its CPU nanoseconds at the end
//
// Thread: one (the main thread).
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include <QApplication>

#include "client/latency_log.h"
#include "common/receiver_limits.h"
#include "host/control_host.h"
#include "media/capture/capture_device.h"
#include "media/capture/pattern_camera.h"
#include "registry/registry.h"
#include "video/command.h"
#include "video/frame_stamp.h"
#include "video/video_capture.h"
#include "video/video_lib.h"

namespace {

int Usage() {
  std::fputs(
      "usage: bench_tool device | ports N | source WxH FPS SECONDS | read WxH FILE |\n"
      "       render-cost WxH | receivers PORT N RATE SECONDS FIRST | receiver-limit N |\n"
      "       sinks N SECONDS FIRST | acknowledge PORT N SECONDS FIRST |\n"
      "       command-floor PORT SECONDS\n",
      stderr);
  return 2;
}

bool ParseSize(const char* text, int& width, int& height) {
  return std::sscanf(text, "%dx%d", &width, &height) == 2 && width > 0 && height > 0;
}

bool PortFree(int port, int type) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

int Ports(int count) {
  constexpr int kLow = 20000, kHigh = 32000;
  std::mt19937 random(std::random_device{}());
  for (int tries = 0; tries < 500; ++tries) {
    const int base = kLow + int(random() % uint32_t(kHigh - kLow - count));
    bool all = true;
    for (int p = base; all && p < base + count; ++p)
      all = PortFree(p, SOCK_STREAM) && PortFree(p, SOCK_DGRAM);
    if (all) {
      std::printf("%d\n", base);
      return 0;
    }
  }
  std::fputs("bench_tool: no free ports\n", stderr);
  return 1;
}

bool WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, size);
    if (n <= 0) return false;
    data += n;
    size -= size_t(n);
  }
  return true;
}

// A pipe that holds a whole frame keeps the pipe's own share of the latency small.
void WidenPipe(int fd, size_t frame_bytes) {
  fcntl(fd, F_SETPIPE_SZ, int(std::min<size_t>(frame_bytes + 4096, 1 << 20)));
}

int Source(int width, int height, int fps, double seconds) {
  const video::BitmapInfoHeader h = video::Bgr24Header(width, height);
  WidenPipe(1, h.biSizeImage);
  std::vector<uint8_t> frame(h.biSizeImage);
  const auto period = std::chrono::nanoseconds(1'000'000'000 / fps);
  auto deadline = std::chrono::steady_clock::now();
  const auto end = deadline + std::chrono::duration<double>(seconds);
  for (uint32_t n = 0; deadline < end; ++n) {
    video::PatternCamera::Render(h, frame.data(), n, video::WallClockMicros());
    if (!WriteAll(1, frame.data(), frame.size())) return 0;  // the reader has gone
    deadline += period;
    const auto now = std::chrono::steady_clock::now();
    if (deadline < now) deadline = now;  // as the camera: no burst after a stall
    std::this_thread::sleep_until(deadline);
  }
  return 0;
}

int Read(int width, int height, const char* path) {
  const video::BitmapInfoHeader h = video::Bgr24Header(width, height);
  std::vector<uint8_t> frame(h.biSizeImage);
  WidenPipe(0, h.biSizeImage);
  std::ofstream out(path, std::ios::trunc);
  if (!out) {
    std::fprintf(stderr, "bench_tool: cannot write %s\n", path);
    return 1;
  }
  for (;;) {
    size_t have = 0;
    while (have < frame.size()) {
      const ssize_t n = read(0, frame.data() + have, frame.size() - have);
      if (n <= 0) return 0;
      have += size_t(n);
    }
    const client::ShownFrameFacts f = client::FactsOfShownFrame(
        &h, frame.data(), uint32_t(frame.size()), 0, video::WallClockMicros());
    out << client::LatencyLine(f) << '\n';
    out.flush();
  }
}

int RenderCost(int width, int height) {
  const video::BitmapInfoHeader h = video::Bgr24Header(width, height);
  std::vector<uint8_t> frame(h.biSizeImage);
  constexpr int kFrames = 60;
  timespec a{}, b{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &a);
  for (int n = 0; n < kFrames; ++n)
    video::PatternCamera::Render(h, frame.data(), uint32_t(n), video::WallClockMicros());
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &b);
  const double ms = (double(b.tv_sec - a.tv_sec) * 1e3 + double(b.tv_nsec - a.tv_nsec) / 1e6);
  std::printf("%.4f\n", ms / kFrames);
  return 0;
}

int Device() {
  auto capture = host::CreateControl<video::_DVideoCapture>(video::kProgIdVideoCapture);
  for (int16_t i = 0; i < 10; ++i)
    if (capture->DeviceName(i) == video::kTestPatternName) {
      std::printf("%d\n", i);
      return 0;
    }
  std::fputs("bench_tool: no test-pattern camera\n", stderr);
  return 1;
}

// N UDP sockets on FIRST.. with room for a burst; empty when a port is taken.
std::vector<int> OpenReceivers(int count, int first) {
  std::vector<int> fds;
  for (int i = 0; i < count; ++i) {
    const int fd = socket(AF_INET, SOCK_DGRAM, 0);
    int size = 1 << 20;
    setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(first + i));
    if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::fprintf(stderr, "bench_tool: port %d taken\n", first + i);
      close(fd);
      for (int open : fds) close(open);
      return {};
    }
    fcntl(fd, F_SETFL, O_NONBLOCK);
    fds.push_back(fd);
  }
  return fds;
}

// The steady clock's time `seconds` from now.
std::chrono::steady_clock::time_point SecondsFromNow(double seconds) {
  return std::chrono::steady_clock::now() +
         std::chrono::duration_cast<std::chrono::steady_clock::duration>(
             std::chrono::duration<double>(seconds));
}

// Reads whatever arrives on `fds` until `end`, calling `between` before each look; the bytes.
// It looks every kLook instead of waiting in poll: on loopback a datagram that wakes a waiting
// reader costs the sending process that wake-up inside its send, which a sender on a real
// network never pays. Nothing waits long: a socket holds a megabyte.
template <class Between>
int64_t Drain(const std::vector<int>& fds, std::chrono::steady_clock::time_point end,
              Between between) {
  constexpr auto kLook = std::chrono::milliseconds(2);
  std::vector<char> buffer(70000);
  int64_t bytes = 0;
  for (auto next = std::chrono::steady_clock::now(); next < end; next += kLook) {
    between();
    for (int fd : fds)
      for (ssize_t n; (n = recv(fd, buffer.data(), buffer.size(), MSG_DONTWAIT)) > 0;) bytes += n;
    std::this_thread::sleep_until(next);
  }
  return bytes;
}

// The acknowledgements of `count` independent clients: each sends "NOTIFY port,0" every ten
// frames' time at a phase of its own, on a connection of its own, without waiting for the
// others (a client's NOTIFY waits only for its own answer). Step() moves every connection on
// without blocking; the caller calls it at least every few milliseconds.
class NotifyClients {
 public:
  NotifyClients(int server_port, int count, int first)
      : server_port_(server_port), first_(first), next_(static_cast<size_t>(count)) {
    const auto now = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i) next_[static_cast<size_t>(i)] = now + kPeriod * i / count;
  }
  ~NotifyClients() {
    for (const Pending& p : pending_) close(p.fd);
  }

  // Acknowledgements sent and closed by the sender.
  int64_t answered() const { return answered_; }

  void Step() {
    const auto now = std::chrono::steady_clock::now();
    for (size_t i = 0; i < next_.size(); ++i) {
      if (now < next_[i]) continue;
      next_[i] += kPeriod;
      Open("NOTIFY " + std::to_string(first_ + static_cast<int>(i)) + ",0");
    }
    std::vector<pollfd> polls;
    for (const Pending& p : pending_) polls.push_back({p.fd, short(p.sent ? POLLIN : POLLOUT), 0});
    if (polls.empty() || poll(polls.data(), polls.size(), 0) <= 0) return;
    for (size_t i = polls.size(); i-- > 0;) {
      Pending& p = pending_[i];
      if (polls[i].revents == 0) continue;
      if (!p.sent && (polls[i].revents & POLLOUT)) {
        p.sent = send(p.fd, p.text.data(), p.text.size(), MSG_NOSIGNAL) > 0;
        if (p.sent) continue;
      } else {
        char answer[256];
        if (recv(p.fd, answer, sizeof answer, MSG_DONTWAIT) > 0) continue;  // wait for the close
      }
      if (p.sent) ++answered_;
      close(p.fd);  // closed by the sender, or failed
      pending_.erase(pending_.begin() + static_cast<std::ptrdiff_t>(i));
    }
  }

 private:
  static constexpr std::chrono::milliseconds kPeriod{400};  // ten frames at 25 per second
  struct Pending {
    int fd;
    std::string text;
    bool sent;
  };

  void Open(std::string text) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) return;
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(server_port_));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 && errno != EINPROGRESS) {
      close(fd);
      return;
    }
    pending_.push_back({fd, std::move(text), false});
  }

  int server_port_;
  int first_;
  std::vector<std::chrono::steady_clock::time_point> next_;
  std::vector<Pending> pending_;
  int64_t answered_ = 0;
};

int Receivers(int server_port, int count, int rate, double seconds, int first) {
  auto command = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
  const std::vector<int> fds = OpenReceivers(count, first);
  if (fds.empty()) return 1;
  auto send = [&](const std::string& text) {
    try {
      return command->SendCommand("127.0.0.1", int16_t(server_port), text);
    } catch (const std::exception& e) {
      return std::string(e.what());
    }
  };
  for (int i = 0; i < count; ++i) {
    const std::string answer =
        send("START " + std::to_string(first + i) + ", 0, " + std::to_string(rate));
    if (!answer.empty()) {
      std::fprintf(stderr, "bench_tool: START refused: %s\n", answer.c_str());
      return 1;
    }
  }
  // What came while the others were asked for is not counted: the run is measured from here.
  std::vector<char> discard(70000);
  for (int fd : fds)
    while (recv(fd, discard.data(), discard.size(), MSG_DONTWAIT) > 0) {
    }
  std::printf("started\n");  // every receiver has its stream
  std::fflush(stdout);
  NotifyClients notify(server_port, count, first);
  const int64_t bytes = Drain(fds, SecondsFromNow(seconds), [&] { notify.Step(); });
  for (int i = 0; i < count; ++i) send("STOP " + std::to_string(first + i));
  for (int fd : fds) close(fd);
  std::printf("%lld\n", static_cast<long long>(bytes));
  return 0;
}

// Receivers of a reference tool's fan-out: read the way the kit's are, so the wake-ups that
// loopback delivery charges to the sending process are the same for both.
int Sinks(int count, double seconds, int first) {
  const std::vector<int> fds = OpenReceivers(count, first);
  if (fds.empty()) return 1;
  std::printf("ready\n");
  std::fflush(stdout);
  const int64_t bytes = Drain(fds, SecondsFromNow(seconds), [] {});
  for (int fd : fds) close(fd);
  std::printf("%lld\n", static_cast<long long>(bytes));
  return 0;
}

// What the acknowledgements of `count` receivers alone cost a sender: the same NOTIFYs at the
// same pace, for ports without a stream.
int Acknowledge(int server_port, int count, double seconds, int first) {
  if (count <= 0) return Usage();
  NotifyClients notify(server_port, count, first);
  Drain({}, SecondsFromNow(seconds), [&] { notify.Step(); });  // no stream to read
  std::printf("%lld\n", static_cast<long long>(notify.answered()));
  return 0;
}

// What serving those acknowledgements costs at the least: no thread hand-off, no command
// parsing, no answer, only the wake-up and the system calls each connection needs.
int CommandFloor(int port, double seconds) {
  const int listener = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (listener < 0 || bind(listener, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 ||
      listen(listener, 64) != 0) {
    std::fprintf(stderr, "bench_tool: port %d taken\n", port);
    return 1;
  }
  std::printf("ready\n");
  std::fflush(stdout);
  const auto end = SecondsFromNow(seconds);
  timespec cpu0{}, cpu1{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu0);
  int64_t connections = 0;
  std::array<char, 2000> command;
  while (std::chrono::steady_clock::now() < end) {
    pollfd ready{listener, POLLIN, 0};
    if (poll(&ready, 1, 100) <= 0) continue;
    for (int c; (c = accept4(listener, nullptr, nullptr, SOCK_NONBLOCK | SOCK_CLOEXEC)) >= 0;) {
      [[maybe_unused]] ssize_t n = recv(c, command.data(), command.size(), MSG_DONTWAIT);
      close(c);
      ++connections;
    }
  }
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &cpu1);
  close(listener);
  const int64_t ns = (cpu1.tv_sec - cpu0.tv_sec) * 1'000'000'000 + (cpu1.tv_nsec - cpu0.tv_nsec);
  std::printf("%lld %lld\n", static_cast<long long>(connections), static_cast<long long>(ns));
  return 0;
}

}  // namespace

// The fan-out run opens all its receivers from 127.0.0.1, more than one host may hold.
int ReceiverLimit(int n) {
  if (n <= 0) return Usage();
  try {
    reg::Registry registry;
    const auto limit = reg::Value::Dword(static_cast<uint32_t>(n));
    registry.SetValue(reg::Hive::kCurrentUser, apps::kSenderKey, apps::kMaxReceiversPerHost, limit);
    if (n > apps::ReceiverLimits{}.total)
      registry.SetValue(reg::Hive::kCurrentUser, apps::kSenderKey, apps::kMaxReceivers, limit);
  } catch (const reg::RegistryError& e) {
    std::fprintf(stderr, "bench_tool: %s\n", e.what());
    return 1;
  }
  return 0;
}

int main(int argc, char** argv) {
  if (argc < 2) return Usage();
  const std::string verb = argv[1];
  int width = 0, height = 0;
  if (verb == "ports" && argc == 3) return Ports(std::atoi(argv[2]));
  if (verb == "source" && argc == 5 && ParseSize(argv[2], width, height))
    return Source(width, height, std::max(1, std::atoi(argv[3])), std::atof(argv[4]));
  if (verb == "read" && argc == 4 && ParseSize(argv[2], width, height))
    return Read(width, height, argv[3]);
  if (verb == "render-cost" && argc == 3 && ParseSize(argv[2], width, height))
    return RenderCost(width, height);
  if (verb == "receiver-limit" && argc == 3) return ReceiverLimit(std::atoi(argv[2]));
  if (verb == "acknowledge" && argc == 6)
    return Acknowledge(std::atoi(argv[2]), std::atoi(argv[3]), std::atof(argv[4]),
                       std::atoi(argv[5]));
  if (verb == "command-floor" && argc == 4)
    return CommandFloor(std::atoi(argv[2]), std::atof(argv[3]));
  if (verb == "sinks" && argc == 5)
    return Sinks(std::atoi(argv[2]), std::atof(argv[3]), std::atoi(argv[4]));
  if (verb != "device" && verb != "receivers") return Usage();
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  try {
    if (verb == "device") return Device();
    if (argc == 7)
      return Receivers(std::atoi(argv[2]), std::atoi(argv[3]), std::atoi(argv[4]),
                       std::atof(argv[5]), std::atoi(argv[6]));
  } catch (const std::exception& e) {
    std::fprintf(stderr, "bench_tool: %s\n", e.what());
    return 1;
  }
  return Usage();
}
