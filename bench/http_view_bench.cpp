// The proxy's browser view under load: a sender on the test pattern (640x480, 25 frames/s), a
// proxy with --http and a kit client on it, then 10 viewers of /stream.mjpg. The viewers are
// plain HTTP readers standing in for browsers (each takes every part and reads its stamp);
// headless chromium, when installed, adds the latency of one real browser on the page.
// Figures per codec (MJPG passed through, H264 compressed again as JPEG):
//   - latency of the readers' pictures (stamp to arrival, wall clock), median and p99, against
//     the kit client's latency on the same proxy (stamp to shown, its --latency-log);
//   - the proxy's CPU (per cent of one core) with 10 viewers, against the same proxy relaying
//     to the kit client alone.
//
//   http_view_bench [seconds per phase]
#include <unistd.h>
#include <QApplication>
#include <QJsonObject>
#include <algorithm>
#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "e2e/client_e2e_support.h"
#include "e2e/headless_chromium.h"
#include "e2e/mjpeg_reader.h"
#include "support/temp_system_root.h"

namespace {

constexpr int kViewers = 10;

// CPU seconds a process has used so far (user and system).
double CpuSeconds(pid_t pid) {
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const size_t paren = text.rfind(')');
  if (paren == std::string::npos) return 0;
  std::istringstream fields(text.substr(paren + 2));
  std::string skip;
  for (int i = 0; i < 11; ++i) fields >> skip;  // state .. cmajflt
  long long utime = 0, stime = 0;
  fields >> utime >> stime;
  return double(utime + stime) / double(sysconf(_SC_CLK_TCK));
}

double CpuPercent(pid_t pid, int seconds) {
  const double before = CpuSeconds(pid);
  std::this_thread::sleep_for(std::chrono::seconds(seconds));
  return (CpuSeconds(pid) - before) * 100.0 / seconds;
}

double Percentile(std::vector<double> v, double p) {
  if (v.empty()) return 0;
  std::sort(v.begin(), v.end());
  return v[std::min(v.size() - 1, size_t(p * double(v.size())))];
}

// Latencies in milliseconds from a client's --latency-log written since `from_line`.
std::vector<double> ClientLatencies(const std::string& file) {
  std::vector<double> out;
  std::ifstream in(file);
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find("latency_us=");
    if (at != std::string::npos && line[at + 11] != '-')
      out.push_back(std::atof(line.c_str() + at + 11) / 1000);
  }
  return out;
}

// One browser on the page: the latency of the picture it shows, a few grabs' median.
std::optional<double> BrowserLatency(int http_port) {
  const std::string browser = e2e::HeadlessChromium::Find();
  if (browser.empty()) return std::nullopt;
  e2e::HeadlessChromium chromium(browser);
  if (!chromium.Open("http://127.0.0.1:" + std::to_string(http_port) + "/")) return std::nullopt;
  std::vector<double> latencies;
  for (int i = 0; i < 200 && latencies.size() < 20; ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(97));
    if (const auto shown = e2e::GrabShownPicture(chromium, "bild", "status"))
      latencies.push_back(shown->latency_ms);
  }
  if (latencies.empty()) return std::nullopt;
  return Percentile(latencies, 0.5);
}

int RunCodec(const std::string& codec, int seconds) {
  const int sender_port = e2e::FreePorts(1);
  e2e::KitProcess sender("sender", {"--device", std::to_string(e2e::TestPatternDevice()), "--size",
                                    "640x480", "--fps", "25", "--codec", codec, "--quality", "7000",
                                    "--stats", "--port", std::to_string(sender_port)});
  sender.Send("quality off");
  const int ports = e2e::FreePorts(3);
  e2e::KitProcess proxy(
      "proxy", {"--source", "127.0.0.1:" + std::to_string(sender_port), "--rate", "20000000",
                "--start", "--stats", "--port", std::to_string(ports), "--receive-port",
                std::to_string(ports + 1), "--http", std::to_string(ports + 2)});
  if (!e2e::WaitForCodecReport(ports, std::chrono::seconds(20))) {
    std::fprintf(stderr, "http_view_bench: the proxy did not come up\n");
    return 1;
  }
  char log_name[] = "/tmp/http-view-bench-XXXXXX";
  const int log_fd = mkstemp(log_name);
  if (log_fd >= 0) close(log_fd);
  e2e::KitProcess client(
      "client", {"--connect", "127.0.0.1:" + std::to_string(ports), "--rate", "20000000", "--stats",
                 "--first-port", std::to_string(e2e::FreePorts(2)), "--latency-log", log_name});
  if (!client.WaitLine(e2e::ShownAtLeast(10), std::chrono::seconds(30))) {
    std::fprintf(stderr, "http_view_bench: no frames at the client\n");
    return 1;
  }
  std::this_thread::sleep_for(std::chrono::seconds(1));
  const double cpu_alone = CpuPercent(proxy.pid(), seconds);
  const std::vector<double> client_latency = ClientLatencies(log_name);

  std::atomic<bool> stop{false};
  std::mutex mutex;
  std::vector<double> latencies;
  std::atomic<int> pictures{0}, failed{0};
  std::vector<std::thread> viewers;
  for (int i = 0; i < kViewers; ++i) {
    viewers.emplace_back([&] {
      e2e::MjpegReader reader(ports + 2, "/stream.mjpg");
      const auto head = reader.Head(std::chrono::seconds(10));
      if (!head) {
        ++failed;
        return;
      }
      const std::string type = e2e::MjpegReader::Header(*head, "Content-Type");
      const std::string boundary = type.substr(type.find("boundary=") + 9);
      while (!stop) {
        const auto jpeg = reader.Next(boundary, std::chrono::seconds(10));
        const int64_t now = video::WallClockMicros();
        if (!jpeg) {
          ++failed;
          return;
        }
        ++pictures;
        if (const auto stamp = e2e::StampOfJpeg(*jpeg)) {
          std::lock_guard<std::mutex> lock(mutex);
          latencies.push_back(double(now - stamp->capture_time_us) / 1000);
        }
      }
    });
  }
  std::this_thread::sleep_for(std::chrono::seconds(2));  // all connected and taking frames
  {
    std::lock_guard<std::mutex> lock(mutex);
    latencies.clear();
  }
  const int pictures_before = pictures;
  const double cpu_viewers = CpuPercent(proxy.pid(), seconds);
  const int taken = pictures - pictures_before;
  const std::optional<double> browser = BrowserLatency(ports + 2);
  stop = true;
  for (std::thread& t : viewers) t.join();
  unlink(log_name);

  std::lock_guard<std::mutex> lock(mutex);
  const double client_p50 = Percentile(client_latency, 0.5);
  const double reader_p50 = Percentile(latencies, 0.5);
  std::printf("%-5s reader latency p50 %.1f ms p99 %.1f ms (kit client p50 %.1f ms, ratio %.2f)\n",
              codec.c_str(), reader_p50, Percentile(latencies, 0.99), client_p50,
              client_p50 > 0 ? reader_p50 / client_p50 : 0);
  std::printf(
      "%-5s %d viewers: %.1f pictures/s each, %d failed; proxy CPU %.1f %% (client "
      "alone %.1f %%, ratio %.2f)\n",
      codec.c_str(), kViewers, double(taken) / kViewers / seconds, int(failed), cpu_viewers,
      cpu_alone, cpu_alone > 0 ? cpu_viewers / cpu_alone : 0);
  if (browser)
    std::printf("%-5s browser-side latency (headless chromium, canvas grab) p50 %.1f ms\n",
                codec.c_str(), *browser);
  else
    std::printf("%-5s browser-side latency: not run (no chromium)\n", codec.c_str());
  std::fflush(stdout);
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("KIT_BUILD_DIR", KIT_BUILD_DIR, 0);
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 5;
  QApplication app(argc, argv);
  kit_test::TempSystemRoot root;
  try {
    e2e::RegisterVideoLibrary();
    for (const char* codec : {"MJPG", "H264"})
      if (int rc = RunCodec(codec, seconds); rc != 0) return rc;
  } catch (const std::exception& e) {
    std::fprintf(stderr, "http_view_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
