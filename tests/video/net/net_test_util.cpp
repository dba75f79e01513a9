#include "net_test_util.h"

#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>
#include <QCoreApplication>
#include <atomic>
#include <random>
#include <thread>

#include "support/port_probe.h"

namespace rate_test {

namespace {

bool CanBind(int type, int port) {
  int fd = socket(AF_INET, type, 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_port = htons(static_cast<uint16_t>(port));
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  bool ok = bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
  close(fd);
  return ok;
}

}  // namespace

int FreePort() {
  static std::mt19937 random(static_cast<unsigned>(getpid()) * 7919u +
                             static_cast<unsigned>(time(nullptr)));
  static std::atomic<int> offset{0};
  for (;;) {
    int port = 20000 + static_cast<int>((random() + offset++ * 37) % 12000);
    if (!CanBind(SOCK_STREAM, port) || !CanBind(SOCK_DGRAM, port)) continue;
    if (HasIPv6Loopback() &&
        (!kit_test::PortFree6(port, SOCK_STREAM) || !kit_test::PortFree6(port, SOCK_DGRAM)))
      continue;
    return port;
  }
}

bool HasIPv6Loopback() {
  return kit_test::HasIPv6Loopback();
}

bool PumpUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
  auto end = std::chrono::steady_clock::now() + timeout;
  // The condition is tested before the deadline, so one that already holds succeeds even with a
  // zero timeout.
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
  return true;
}

void PumpFor(std::chrono::milliseconds time) {
  auto end = std::chrono::steady_clock::now() + time;
  while (std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    std::this_thread::sleep_for(std::chrono::microseconds(200));
  }
}

int BoundSocket(int type, uint32_t address, int port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  if (fd < 0) return -1;
  int on = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(address);
  if (bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

int PortOf(int fd) {
  sockaddr_in a{};
  socklen_t len = sizeof a;
  if (getsockname(fd, reinterpret_cast<sockaddr*>(&a), &len) != 0) return 0;
  return ntohs(a.sin_port);
}

FullListener::FullListener() {
  port_ = FreePort();
  listener_ = BoundSocket(SOCK_STREAM, INADDR_LOOPBACK, port_);
  if (listener_ < 0 || listen(listener_, 0) != 0) return;
  sockaddr_in to{};
  to.sin_family = AF_INET;
  to.sin_port = htons(static_cast<uint16_t>(port_));
  to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  // Connect until one is not answered: then the queue is full and SYNs are dropped.
  for (int i = 0; i < 16 && !full_; ++i) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    connect(fd, reinterpret_cast<sockaddr*>(&to), sizeof to);
    pollfd p{fd, POLLOUT, 0};
    full_ = poll(&p, 1, 300) == 0;
    queued_.push_back(fd);
  }
}

FullListener::~FullListener() {
  for (int fd : queued_) close(fd);
  if (listener_ >= 0) close(listener_);
}

DatagramWatch::DatagramWatch()
    : port_(FreePort()), fd_(BoundSocket(SOCK_DGRAM, INADDR_LOOPBACK, port_)) {
  thread_ = std::thread([this] {
    char buffer[65536];
    while (!stop_) {
      pollfd p{fd_, POLLIN, 0};
      if (poll(&p, 1, 50) <= 0) continue;
      if (recv(fd_, buffer, sizeof buffer, 0) <= 0) continue;
      const auto now = Clock::now();
      std::lock_guard lock(mutex_);
      if (count_ > 0) longest_gap_ = std::max(longest_gap_, now - last_);
      last_ = now;
      ++count_;
    }
  });
}

DatagramWatch::~DatagramWatch() {
  stop_ = true;
  thread_.join();
  close(fd_);
}

int DatagramWatch::count() {
  std::lock_guard lock(mutex_);
  return count_;
}

DatagramWatch::Clock::duration DatagramWatch::longest_gap() {
  std::lock_guard lock(mutex_);
  return std::max(longest_gap_, Clock::now() - last_);
}

void DatagramWatch::ResetGap() {
  std::lock_guard lock(mutex_);
  longest_gap_ = {};
}

}  // namespace rate_test
