#include "net/ip_socket.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/sockios.h>
#include <netdb.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <cerrno>
#include <cstring>
#include <utility>

namespace video {

CIpSocket::CIpSocket(int type) : type_(type) {}

CIpSocket::~CIpSocket() {
  Close();
}

CIpSocket::CIpSocket(CIpSocket&& other) noexcept
    : type_(other.type_),
      handle_(std::exchange(other.handle_, kNoHandle)),
      remote_(other.remote_),
      local_(other.local_),
      last_error_(other.last_error_) {}

CIpSocket& CIpSocket::operator=(CIpSocket&& other) noexcept {
  if (this != &other) {
    Close();
    type_ = other.type_;
    handle_ = std::exchange(other.handle_, kNoHandle);
    remote_ = other.remote_;
    local_ = other.local_;
    last_error_ = other.last_error_;
  }
  return *this;
}

void CIpSocket::Open() {
  Close();
  remote_ = {};
  local_ = {};
  handle_ = ::socket(AF_INET, (type_ == kStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  last_error_ = handle_ < 0 ? errno : 0;
  if (handle_ < 0) handle_ = kNoHandle;
}

int CIpSocket::Close() {
  int result = 0;
  if (handle_ != kNoHandle) result = ::close(handle_);
  handle_ = kNoHandle;
  last_error_ = 0;
  return result;
}

bool CIpSocket::Connect(const std::string& host, int port) {
  ConnectState state = BeginConnect(host, port);
  if (state == ConnectState::kPending) state = ContinueConnect(kConnectTimeout);
  if (state == ConnectState::kPending) {
    last_error_ = ETIMEDOUT;
    return false;
  }
  return state == ConnectState::kConnected;
}

CIpSocket::ConnectState CIpSocket::BeginConnect(const std::string& host, int port) {
  Open();
  if (IsInvalid()) return ConnectState::kFailed;
  remote_.sin_family = AF_INET;
  remote_.sin_port = htons(static_cast<uint16_t>(port));
  if (host.empty()) {
    remote_.sin_addr.s_addr = INADDR_BROADCAST;
  } else if (inet_aton(host.c_str(), &remote_.sin_addr) == 0) {
    addrinfo hints{};
    hints.ai_family = AF_INET;
    hints.ai_socktype = type_ == kStream ? SOCK_STREAM : SOCK_DGRAM;
    addrinfo* answer = nullptr;
    if (getaddrinfo(host.c_str(), nullptr, &hints, &answer) != 0 || !answer) {
      last_error_ = 0;
      return ConnectState::kFailed;
    }
    remote_.sin_addr = reinterpret_cast<sockaddr_in*>(answer->ai_addr)->sin_addr;
    freeaddrinfo(answer);
  }
  const int flags = ::fcntl(handle_, F_GETFL);
  ::fcntl(handle_, F_SETFL, flags | O_NONBLOCK);
  if (::connect(handle_, reinterpret_cast<sockaddr*>(&remote_), sizeof remote_) != 0) {
    if (errno == EINPROGRESS || errno == EINTR) return ConnectState::kPending;
    last_error_ = errno;
    return ConnectState::kFailed;
  }
  ::fcntl(handle_, F_SETFL, flags & ~O_NONBLOCK);
  return ConnectState::kConnected;
}

CIpSocket::ConnectState CIpSocket::ContinueConnect(std::chrono::milliseconds wait) {
  if (IsInvalid()) return ConnectState::kFailed;
  pollfd fd{handle_, POLLOUT, 0};
  int ready = ::poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready < 0 && errno != EINTR) {
    last_error_ = errno;
    return ConnectState::kFailed;
  }
  if (ready <= 0) return ConnectState::kPending;
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(handle_, SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
  if (error != 0) {
    last_error_ = error;
    return ConnectState::kFailed;
  }
  ::fcntl(handle_, F_SETFL, ::fcntl(handle_, F_GETFL) & ~O_NONBLOCK);
  return ConnectState::kConnected;
}

bool CIpSocket::Bind(int port, int backlog) {
  Open();
  if (IsInvalid()) return false;
  local_.sin_family = AF_INET;
  local_.sin_port = htons(static_cast<uint16_t>(port));
  local_.sin_addr.s_addr = INADDR_ANY;
  // A stream port is free again as soon as its listener is closed, even while old connections
  // linger in TIME_WAIT; a live listener or datagram socket on the port still makes this fail.
  if (type_ == kStream) {
    int on = 1;
    setsockopt(handle_, SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
  }
  if (::bind(handle_, reinterpret_cast<sockaddr*>(&local_), sizeof local_) != 0 ||
      (type_ == kStream && ::listen(handle_, backlog) != 0)) {
    last_error_ = errno;
    return false;
  }
  return true;
}

CIpSocket CIpSocket::Accept(int flags) {
  CIpSocket accepted(kStream);
  int fd;
  do {
    fd = ::accept4(handle_, nullptr, nullptr, SOCK_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error_ = errno;
    accepted.last_error_ = last_error_;
  } else {
    accepted.handle_ = fd;
  }
  return accepted;
}

int CIpSocket::Write(const void* data, int len, int flags) {
  ssize_t n;
  do {
    n = ::send(handle_, data, static_cast<size_t>(len), MSG_NOSIGNAL | flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    last_error_ = errno;
    return -1;
  }
  return static_cast<int>(n);
}

int CIpSocket::Read(void* buffer, int size, int flags) {
  ssize_t n;
  do {
    n = ::recv(handle_, buffer, static_cast<size_t>(size), flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    last_error_ = errno;
    return -1;
  }
  return static_cast<int>(n);
}

int CIpSocket::ReceiveFrom(void* buffer, int size, uint32_t* source, int flags) {
  sockaddr_in from{};
  socklen_t from_len = sizeof from;
  ssize_t n;
  do {
    n = ::recvfrom(handle_, buffer, static_cast<size_t>(size), flags,
                   reinterpret_cast<sockaddr*>(&from), &from_len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    last_error_ = errno;
    return -1;
  }
  if (source) *source = from.sin_addr.s_addr;
  return static_cast<int>(n);
}

int CIpSocket::Unacknowledged() const {
  int queued = 0;
  if (handle_ == kNoHandle || ::ioctl(handle_, SIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

void CIpSocket::ResetOnClose() {
  const linger abort{1, 0};
  if (handle_ != kNoHandle) ::setsockopt(handle_, SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void CIpSocket::Shutdown() {
  if (handle_ != kNoHandle) ::shutdown(handle_, SHUT_RDWR);
}

uint32_t CIpSocket::PeerAddress() {
  sockaddr_in peer{};
  socklen_t len = sizeof peer;
  if (::getpeername(handle_, reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
    last_error_ = errno;
    return 0;
  }
  local_.sin_addr = peer.sin_addr;
  return peer.sin_addr.s_addr;
}

std::string CIpSocket::PeerHostName() {
  uint32_t address = PeerAddress();
  if (address == 0) return {};
  std::string name = HostNameOf(address);
  return name.substr(0, name.find(' '));
}

int CIpSocket::LocalPort() const {
  sockaddr_in own{};
  socklen_t len = sizeof own;
  if (handle_ == kNoHandle || ::getsockname(handle_, reinterpret_cast<sockaddr*>(&own), &len) != 0)
    return 0;
  return ntohs(own.sin_port);
}

std::string CIpSocket::HostNameOf(uint32_t address) {
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = address;
  char name[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), sizeof addr, name, sizeof name, nullptr, 0,
                  NI_NAMEREQD) != 0)
    return {};
  return name;
}

}  // namespace video
