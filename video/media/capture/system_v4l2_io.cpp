#include "media/capture/system_v4l2_io.h"

#include <fcntl.h>
#include <libv4l2.h>
#include <poll.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <filesystem>
#include <utility>

namespace video {

namespace {

std::atomic<V4l2Io*> g_current{nullptr};

}  // namespace

V4l2Io& V4l2Io::Current() {
  static SystemV4l2Io system;
  V4l2Io* io = g_current.load();
  return io ? *io : system;
}

void V4l2Io::SetCurrent(V4l2Io* io) {
  g_current.store(io);
}

std::vector<std::string> SystemV4l2Io::Nodes() {
  std::vector<std::pair<int, std::string>> nodes;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
    const std::string digits = name.substr(5);
    if (digits.size() > 4 || !std::all_of(digits.begin(), digits.end(),
                                          [](unsigned char c) { return std::isdigit(c) != 0; }))
      continue;
    nodes.emplace_back(std::stoi(digits), entry.path().string());
  }
  std::sort(nodes.begin(), nodes.end());
  std::vector<std::string> out;
  for (auto& node : nodes) out.push_back(std::move(node.second));
  return out;
}

int SystemV4l2Io::Open(const std::string& path, int flags) {
  const int fd = ::open(path.c_str(), flags);
  // Asking a node for its name (read-only) must not start libv4l2's conversion machinery;
  // a camera opened to capture gets it. libv4l2 passes the calls on a plain descriptor
  // straight to the kernel.
  if (fd < 0 || (flags & O_ACCMODE) == O_RDONLY) return fd;
  if (v4l2_fd_open(fd, 0) < 0) {
    const int e = errno;
    ::close(fd);
    errno = e;
    return -1;
  }
  return fd;
}

int SystemV4l2Io::Ioctl(int fd, unsigned long request, void* arg) {
  int r;
  do r = v4l2_ioctl(fd, request, arg);
  while (r == -1 && errno == EINTR);
  return r;
}

void* SystemV4l2Io::Mmap(size_t length, int fd, off_t offset) {
  return v4l2_mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_SHARED, fd, offset);
}

int SystemV4l2Io::Munmap(void* address, size_t length) {
  return v4l2_munmap(address, length);
}

int SystemV4l2Io::Close(int fd) {
  return v4l2_close(fd);
}

int SystemV4l2Io::Poll(int fd, int timeout_ms, short* revents) {
  pollfd p{fd, POLLIN, 0};
  const int r = ::poll(&p, 1, timeout_ms);
  if (revents) *revents = r > 0 ? p.revents : 0;
  return r;
}

}  // namespace video
