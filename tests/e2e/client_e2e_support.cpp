#include "client_e2e_support.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <mutex>
#include <random>
#include <set>
#include <stdexcept>

#include "com/control_error.h"
#include "host/control_host.h"
#include "support/port_probe.h"
#include "support/temp_system_root.h"
#include "support/video_library.h"
#include "video/command.h"
#include "video/video_capture.h"
#include "video/video_lib.h"

extern char** environ;

namespace e2e {

KitProcess::KitProcess(const std::string& program, const std::vector<std::string>& args,
                       const std::string& cwd)
    : name_(program) {
  int in_pipe[2], out_pipe[2];
  if (pipe2(in_pipe, O_CLOEXEC) != 0 || pipe2(out_pipe, O_CLOEXEC) != 0)
    throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in_pipe[0], STDIN_FILENO);
  posix_spawn_file_actions_adddup2(&actions, out_pipe[1], STDOUT_FILENO);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());

  const std::string path = program.find('/') != std::string::npos
                               ? program
                               : (kit_test::BuildDir() / "bin" / program).string();
  std::vector<std::string> argv_text{path};
  argv_text.insert(argv_text.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& a : argv_text) argv.push_back(a.data());
  argv.push_back(nullptr);
  setenv("QT_QPA_PLATFORM", "offscreen", 1);
  const int rc = posix_spawn(&pid_, path.c_str(), &actions, nullptr, argv.data(), environ);
  posix_spawn_file_actions_destroy(&actions);
  close(in_pipe[0]);
  close(out_pipe[1]);
  stdin_fd_ = in_pipe[1];
  stdout_fd_ = out_pipe[0];
  if (rc != 0) {
    close(stdin_fd_);
    close(stdout_fd_);
    throw std::runtime_error("cannot start " + path);
  }
  reader_ = std::thread([this] { ReadOutput(); });
}

// The order matters: the child has to be gone before the join, because the reader stops when the
// pipe's write end closes, and stdout_fd_ is closed after the join so the thread never reads a
// closed or reused descriptor.
KitProcess::~KitProcess() {
  if (!WaitExit(std::chrono::seconds(0))) {
    kill(pid_, SIGTERM);
    if (!WaitExit(std::chrono::seconds(10))) {
      kill(pid_, SIGKILL);
      WaitExit(std::chrono::seconds(10));
    }
  }
  close(stdin_fd_);
  reader_.join();
  close(stdout_fd_);
}

void KitProcess::ReadOutput() {
  std::string pending;
  char buffer[4096];
  for (;;) {
    const ssize_t n = read(stdout_fd_, buffer, sizeof buffer);
    if (n <= 0) break;
    pending.append(buffer, static_cast<size_t>(n));
    std::lock_guard lock(mutex_);
    // One read may hold several lines or part of one: "a=1\nb=" stores "a=1" and keeps "b=" for
    // the next read.
    for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
      lines_.push_back(pending.substr(0, end));
      pending.erase(0, end + 1);
    }
    changed_.notify_all();
  }
  std::lock_guard lock(mutex_);
  ended_ = true;
  changed_.notify_all();
}

void KitProcess::Send(const std::string& line) {
  const std::string text = line + "\n";
  if (write(stdin_fd_, text.data(), text.size()) != static_cast<ssize_t>(text.size()))
    throw std::runtime_error("cannot write to " + name_);
}

// `match` runs with the mutex held, so it must not call Lines() or WaitLine() on the same object.
std::optional<std::string> KitProcess::WaitLine(
    const std::function<bool(const std::string&)>& match, std::chrono::seconds limit,
    bool from_start) {
  const auto deadline = std::chrono::steady_clock::now() + limit;
  std::unique_lock lock(mutex_);
  size_t next = from_start ? 0 : seen_;
  for (;;) {
    for (; next < lines_.size(); ++next) {
      if (match(lines_[next])) {
        // seen_ moves forward only. With seen_ at 5, a from_start match at index 2 leaves it at 5,
        // while a match at index 7 sets it to 8.
        seen_ = std::max(seen_, next + 1);
        return lines_[next];
      }
    }
    seen_ = std::max(seen_, next);
    // Checked after the scan, so lines printed just before the end can still match.
    if (ended_) return std::nullopt;
    if (changed_.wait_until(lock, deadline) == std::cv_status::timeout) return std::nullopt;
  }
}

std::vector<std::string> KitProcess::Lines() {
  std::lock_guard lock(mutex_);
  return lines_;
}

// Polls every 20 ms; a limit of zero checks once. The status is kept because a child can be reaped
// only once. Death by signal gives 128 plus its number, so SIGTERM (15) yields 143.
std::optional<int> KitProcess::WaitExit(std::chrono::seconds limit) {
  if (exit_status_) return exit_status_;
  const auto deadline = std::chrono::steady_clock::now() + limit;
  for (;;) {
    int status = 0;
    const pid_t r = waitpid(pid_, &status, WNOHANG);
    if (r == pid_) {
      exit_status_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
      return exit_status_;
    }
    if (std::chrono::steady_clock::now() >= deadline) return std::nullopt;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

std::optional<std::string> Field(const std::string& line, const std::string& key) {
  const std::string probe = key + "=";
  size_t at = 0;
  for (;; ++at) {
    at = line.find(probe, at);
    if (at == std::string::npos) return std::nullopt;
    // The key must start the line or follow a space, so "frames" is not found inside "xframes=3".
    if (at == 0 || line[at - 1] == ' ') break;
  }
  size_t begin = at + probe.size();
  if (begin < line.size() && line[begin] == '"') {
    const size_t end = line.find('"', begin + 1);
    // Without a closing quote, the value runs to the end of the line.
    return line.substr(begin + 1, end == std::string::npos ? end : end - begin - 1);
  }
  const size_t end = line.find(' ', begin);
  return line.substr(begin, end == std::string::npos ? end : end - begin);
}

// stoll takes leading digits, so "8 kBit/s" gives 8, and throws when the text does not begin with
// a number.
std::optional<int64_t> Number(const std::string& line, const std::string& key) {
  const std::optional<std::string> text = Field(line, key);
  if (!text || text->empty()) return std::nullopt;
  return std::stoll(*text);
}

std::unique_ptr<KitProcess> StartClient(int server_port, const std::string& rate, int first_port,
                                        bool tcp, const std::string& host) {
  std::vector<std::string> args{"--connect",
                                host + ":" + std::to_string(server_port),
                                "--rate",
                                rate,
                                "--stats",
                                "--first-port",
                                std::to_string(first_port)};
  if (tcp) args.push_back("--tcp");
  return std::make_unique<KitProcess>("client", args);
}

// A line without the field counts as 0, so `n` has to be positive to tell them apart.
std::function<bool(const std::string&)> ShownAtLeast(int64_t n) {
  return [n](const std::string& line) { return Number(line, "frames").value_or(0) >= n; };
}

int64_t LastFrames(KitProcess& client) {
  int64_t frames = 0;
  for (const std::string& l : client.Lines())
    if (auto n = Number(l, "frames")) frames = *n;
  return frames;
}

int FreePorts(int count) {
  // Chosen at random, not in a run from a place given by the process id: runs of test
  // processes whose ids lay a few hundred apart overlapped, and one would take a port the
  // other had chosen but not yet bound (a publisher's listen port, bound seconds later). This
  // process never hands out a port twice.
  static std::mutex mutex;
  static std::mt19937 random(std::random_device{}() ^ static_cast<unsigned>(getpid()));
  static std::set<int> given;
  constexpr int kLow = 20000, kHigh = 32000;
  std::lock_guard lock(mutex);
  for (int tries = 0; tries < 2000; ++tries) {
    const int base = kLow + static_cast<int>(random() % unsigned(kHigh - kLow - count));
    bool all = true;
    for (int p = base; all && p < base + count; ++p)
      all = !given.contains(p) && kit_test::PortFreeBothFamilies(p, SOCK_STREAM) &&
            kit_test::PortFreeBothFamilies(p, SOCK_DGRAM);
    if (!all) continue;
    for (int p = base; p < base + count; ++p) given.insert(p);
    return base;
  }
  throw std::runtime_error("no free ports");
}

void RegisterVideoLibrary() {
  if (kit_test::RegisterVideoLibrary() != 0)
    throw std::runtime_error("cannot register " +
                             (kit_test::BuildDir() / "lib" / "libvideo.so").string());
}

int TestPatternDevice() {
  auto capture = host::CreateControl<video::_DVideoCapture>(video::kProgIdVideoCapture);
  for (int16_t i = 0; i < 64; ++i)
    if (capture->DeviceName(i) == "Testbild") return i;
  throw std::runtime_error("no test-pattern camera");
}

std::optional<std::string> WaitForCodecReport(int port, std::chrono::seconds limit,
                                              const std::string& host) {
  auto command = host::CreateControl<video::_DCommand>(video::kProgIdCommand);
  const auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    try {
      std::string answer = command->SendCommand(host, static_cast<int16_t>(port), "CODEC");
      if (answer.rfind("Codec=", 0) == 0) return answer;
    } catch (const com::ComError&) {
      // not listening yet
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  return std::nullopt;
}

}  // namespace e2e
