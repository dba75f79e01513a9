// ConstantRate pacing on loopback. Prints, in one run:
//  - achieved rate / DataRate over 10 s at 300 kbit/s, 10 Mbit/s and 100 Mbit/s (run side by
//    side); the token bucket paces at DataRate itself, which is the reference;
//  - the multimedia timer's tick lateness p50 and p99 over those 10 s;
//  - the highest UDP rate one control sustains with 60000-byte blocks at a 1 ms period, as a
//    fraction of 480 Mbit/s;
//  - the CPU time one sending control spends per second at 10 Mbit/s, beside a bare thread
//    that sends the same datagrams on the same clock (the reference);
//  - paced rate / DataRate at 100 Mbit/s and 1 Gbit/s with the default BlockSize 8192, over
//    UDP and TCP (a refused start is printed as such).
// Usage: constant_rate_bench [seconds for the rate runs, default 10]
#include <dirent.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <memory>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "bench_root.h"
#include "com/com_ptr.h"
#include "com/control.h"
#include "net/constant_rate_ctrl.h"
#include "timer/multimedia_timer.h"

namespace {

using Clock = std::chrono::steady_clock;

int64_t NowNs() {
  timespec ts;
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

int64_t ProcessCpuNs() {
  timespec ts;
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

// CPU time (ns) of this process's thread with the given name, from /proc schedstat.
int64_t ThreadCpuNs(const std::string& name) {
  int64_t total = 0;
  DIR* dir = opendir("/proc/self/task");
  if (!dir) return -1;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;
    std::string base = std::string("/proc/self/task/") + e->d_name;
    std::ifstream comm(base + "/comm");
    std::string thread_name;
    std::getline(comm, thread_name);
    if (thread_name != name) continue;
    std::ifstream stat(base + "/schedstat");
    int64_t run_ns = 0;
    stat >> run_ns;
    total += run_ns;
  }
  closedir(dir);
  return total;
}

// A plain UDP socket on a thread that counts what arrives and when.
class Sink {
 public:
  explicit Sink(bool read = true, bool tcp = false) : tcp_(tcp) {
    fd_ = socket(AF_INET, tcp ? SOCK_STREAM : SOCK_DGRAM, 0);
    int size = 16 << 20;
    if (setsockopt(fd_, SOL_SOCKET, SO_RCVBUFFORCE, &size, sizeof size) != 0)
      setsockopt(fd_, SOL_SOCKET, SO_RCVBUF, &size, sizeof size);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The control's Port is 16-bit signed, so the system's own choice (port 0, which gives
    // an ephemeral port above 32767) does not fit: the sink binds a random free port below and
    // holds it.
    std::mt19937 random(std::random_device{}());
    do {
      port_ = 20000 + static_cast<int>(random() % 12000);
      addr.sin_port = htons(static_cast<uint16_t>(port_));
    } while (bind(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0);
    if (tcp) listen(fd_, 1);
    if (read) thread_ = std::thread([this] { Loop(); });
  }
  ~Sink() {
    stop_ = true;
    if (thread_.joinable()) thread_.join();
    close(fd_);
  }
  int port() const { return port_; }
  void Reset() { reset_ = true; }
  // Rate over the span from the first to the last datagram, not counting the first (its
  // tick opens the span).
  double BitsPerSecond() const {
    int64_t span = last_ns_ - first_ns_;
    if (span <= 0) return 0;
    return static_cast<double>(bytes_ - first_size_) * 8 / (static_cast<double>(span) / 1e9);
  }
  int64_t bytes() const { return bytes_; }

 private:
  void Loop() {
    std::vector<char> buffer(70000);
    pollfd p{fd_, POLLIN, 0};
    int connection = -1;
    while (!stop_) {
      if (poll(&p, 1, 50) <= 0) continue;
      if (tcp_ && connection < 0) {
        connection = accept(fd_, nullptr, nullptr);
        if (connection >= 0) p.fd = connection;
        continue;
      }
      ssize_t n = recv(p.fd, buffer.data(), buffer.size(), MSG_DONTWAIT);
      if (n < 0) continue;
      if (n == 0 && tcp_) break;
      int64_t now = NowNs();
      if (reset_.exchange(false)) bytes_ = 0;
      if (bytes_ == 0) {
        first_ns_ = now;
        first_size_ = n;
      }
      bytes_ += n;
      last_ns_ = now;
    }
    if (connection >= 0) close(connection);
  }

  bool tcp_ = false;
  int fd_ = -1;
  int port_ = 0;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> reset_{false};
  std::atomic<int64_t> bytes_{0}, first_ns_{0}, last_ns_{0}, first_size_{0};
};

class Sender {
 public:
  Sender(int port, int32_t rate, int32_t block, int32_t buffer_size, bool tcp = false)
      : block_(block) {
    impl_ = new video::CConstantRateCtrl();
    static_cast<com::IControl*>(impl_)->AddRef();
    unknown_ = com::Ptr<com::IUnknown>::Adopt(static_cast<com::IControl*>(impl_));
    unknown_.As<com::IControl>()->InitNew();
    rate_ = unknown_.As<video::_DConstantRate>();
    rate_->SetBufferSize(buffer_size);
    rate_->SetBlockSize(block);
    rate_->SetDataRate(rate);
    rate_->SetHost("127.0.0.1");
    rate_->SetType(tcp ? 1 : 0);
    rate_->SetPort(static_cast<int16_t>(port));
    chunk_.assign(static_cast<size_t>(block), 'x');
  }
  void Start() { rate_->SetSending(true); }
  void Stop() { rate_->SetSending(false); }
  // Keeps the buffer full, so every tick has a whole block.
  void TopUp() {
    while (rate_->Send(reinterpret_cast<std::intptr_t>(chunk_.data()), block_)) {
    }
  }
  uint32_t period() const { return impl_->period(); }
  bool sending() const { return rate_->Sending(); }

 private:
  int32_t block_;
  std::vector<char> chunk_;
  video::CConstantRateCtrl* impl_;
  com::Ptr<com::IUnknown> unknown_;
  com::Ptr<video::_DConstantRate> rate_;
};

void RunFor(std::vector<Sender*> senders, double seconds, int pause_ms) {
  auto end = Clock::now() + std::chrono::duration<double>(seconds);
  while (Clock::now() < end) {
    for (Sender* s : senders) s->TopUp();
    QCoreApplication::processEvents();
    std::this_thread::sleep_for(std::chrono::milliseconds(pause_ms));
  }
}

// The reference for the CPU figure: a bare thread sending the same datagrams on the same
// absolute deadlines.
double BareThreadCpuPerSecond(int port, int32_t block, uint32_t period_ms, double seconds) {
  int fd = socket(AF_INET, SOCK_DGRAM, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(static_cast<uint16_t>(port));
  connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  std::vector<char> data(static_cast<size_t>(block), 'y');
  int64_t cpu = 0;
  std::thread t([&] {
    timespec start_cpu;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &start_cpu);
    int64_t deadline = NowNs(), end = deadline + static_cast<int64_t>(seconds * 1e9);
    while (deadline < end) {
      deadline += int64_t{period_ms} * 1'000'000;
      timespec ts{static_cast<time_t>(deadline / 1'000'000'000),
                  static_cast<long>(deadline % 1'000'000'000)};
      clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &ts, nullptr);
      send(fd, data.data(), data.size(), MSG_NOSIGNAL);
    }
    timespec end_cpu;
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &end_cpu);
    cpu = (int64_t{end_cpu.tv_sec} - start_cpu.tv_sec) * 1'000'000'000 +
          (end_cpu.tv_nsec - start_cpu.tv_nsec);
  });
  t.join();
  close(fd);
  return static_cast<double>(cpu) / seconds;
}

}  // namespace

// The pacing may run over DataRate by no more than the noise of the receive time stamps.
constexpr double kRateGoalTop = 1.005;

int main(int argc, char** argv) {
  kit_bench::BenchRoot root;  // never the user's system root
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QCoreApplication app(argc, argv);
  const double seconds = argc > 1 ? std::atof(argv[1]) : 10.0;
  auto& timer = kit::MultimediaTimer::Instance();

  // 1 and 2: three rates side by side.
  struct RateRun {
    const char* name;
    int32_t rate;
    int32_t block;
  };
  const RateRun runs[] = {{"300 kbit/s", 300000, 8192},
                          {"10 Mbit/s", 10000000, 8192},
                          {"100 Mbit/s", 100000000, 62500}};
  std::vector<std::unique_ptr<Sink>> sinks;
  std::vector<std::unique_ptr<Sender>> senders;
  for (const RateRun& r : runs) {
    sinks.push_back(std::make_unique<Sink>());
    senders.push_back(std::make_unique<Sender>(sinks.back()->port(), r.rate, r.block, 2'000'000));
  }
  timer.ResetLateness();
  for (auto& s : senders) {
    s->TopUp();
    s->Start();
  }
  RunFor({senders[0].get(), senders[1].get(), senders[2].get()}, seconds, 2);
  for (auto& s : senders) s->Stop();
  uint64_t p50 = timer.LatenessPercentile(0.50), p99 = timer.LatenessPercentile(0.99);
  uint64_t ticks = timer.TickCount();

  std::printf("ConstantRate pacing on loopback, %.0f s per rate (three rates side by side)\n",
              seconds);
  for (size_t i = 0; i < 3; ++i) {
    const RateRun& r = runs[i];
    double ratio = sinks[i]->BitsPerSecond() / r.rate;
    // Judged at the goal's own precision (three decimals): the receive time stamps carry a few
    // microseconds of noise, which at an exact rate shows in the fifth decimal.
    bool ok = ratio >= 0.9995 && ratio <= kRateGoalTop;
    std::printf(
        "  %-10s block %5d, period %3u ms: achieved / DataRate = %.5f  (reference DataRate, "
        "goal 1.000 .. %.3f: %s)\n",
        r.name, r.block, senders[i]->period(), ratio, kRateGoalTop, ok ? "met" : "MISSED");
  }
  std::printf("Tick lateness over %llu ticks: p50 %.1f us, p99 %.1f us (goal p99 < 200 us: %s)\n",
              static_cast<unsigned long long>(ticks), p50 / 1000.0, p99 / 1000.0,
              p99 < 200'000 ? "met" : "MISSED");
  senders.clear();
  sinks.clear();

  // 3: the highest UDP rate of one control, 60000-byte blocks every 1 ms.
  {
    Sink sink;
    Sender sender(sink.port(), 480'000'000, 60000, 12'000'000);
    sender.TopUp();
    sender.Start();
    RunFor({&sender}, 0.3, 1);  // settle
    sink.Reset();
    RunFor({&sender}, 3.0, 1);
    double fraction = sink.BitsPerSecond() / 480e6;
    std::printf(
        "Highest UDP rate, 60000-byte blocks at %u ms: %.1f Mbit/s = %.3f of 480 Mbit/s "
        "(goal >= 0.95: %s)%s\n",
        sender.period(), sink.BitsPerSecond() / 1e6, fraction, fraction >= 0.95 ? "met" : "MISSED",
        sender.sending() ? "" : " [sending stopped]");
    sender.Stop();
  }

  // 4: CPU of one control sending 10 Mbit/s into a socket nobody reads.
  {
    Sink sink(false);
    Sender sender(sink.port(), 10'000'000, 8192, 2'000'000);
    const double cpu_seconds = 3.0;
    sender.TopUp();
    sender.Start();
    int64_t timer_cpu = ThreadCpuNs("mmtimer"), process_cpu = ProcessCpuNs();
    RunFor({&sender}, cpu_seconds, 20);
    timer_cpu = ThreadCpuNs("mmtimer") - timer_cpu;
    process_cpu = ProcessCpuNs() - process_cpu;
    sender.Stop();
    double reference = BareThreadCpuPerSecond(sink.port(), 8192, sender.period(), cpu_seconds);
    double per_second = static_cast<double>(timer_cpu) / cpu_seconds;
    std::printf(
        "CPU at 10 Mbit/s: ticks %.1f us per second, whole process %.1f us per second; "
        "bare sending thread %.1f us per second (ratio %.2f)\n",
        per_second / 1000, static_cast<double>(process_cpu) / cpu_seconds / 1000, reference / 1000,
        reference > 0 ? per_second / reference : 0.0);
  }

  // 5: rates a network carries, with the default BlockSize: 100 Mbit/s and 1 Gbit/s.
  for (const bool tcp : {false, true})
    for (const int32_t rate : {100'000'000, 1'000'000'000}) {
      const char* transport = tcp ? "TCP" : "UDP";
      Sink sink(true, tcp);
      Sender sender(sink.port(), rate, 8192, 20'000'000, tcp);
      sender.TopUp();
      std::string refused;
      try {
        sender.Start();
      } catch (const std::exception& e) {
        refused = e.what();
      }
      if (!refused.empty() || !sender.sending()) {
        std::printf(
            "Rate %d Mbit/s, BlockSize 8192, %s: refused (%s) (goal 1.000 .. 1.01: MISSED)\n",
            rate / 1'000'000, transport, refused.empty() ? "not sending" : refused.c_str());
        continue;
      }
      RunFor({&sender}, 0.3, 1);  // settle
      sink.Reset();
      RunFor({&sender}, 2.0, 1);
      const double ratio = sink.BitsPerSecond() / rate;
      std::printf(
          "Rate %d Mbit/s, BlockSize 8192, %s: paced / DataRate = %.4f (goal 1.000 .. 1.01: %s)\n",
          rate / 1'000'000, transport, ratio, ratio >= 0.9995 && ratio <= 1.01 ? "met" : "MISSED");
      sender.Stop();
    }
  return 0;
}
