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

#include "net/host_lookup.h"

namespace video {

CIpSocket::CIpSocket(int type) : type_(type) {}

CIpSocket::~CIpSocket() {
  Close();
}

void CIpSocket::Open(int family) {
  Close();
  remote_ = {};
  const int fd = ::socket(family, (type_ == kStream ? SOCK_STREAM : SOCK_DGRAM) | SOCK_CLOEXEC, 0);
  last_error_ = fd < 0 ? errno : 0;
  fd_.Reset(fd);
}

int CIpSocket::Close() {
  last_error_ = 0;
  if (!fd_) return 0;
  // Closed here rather than by the owner's Reset, which has no result to give.
  return ::close(fd_.Release());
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
  std::vector<IpAddress> addresses;
  if (host.empty()) {
    addresses.push_back(IpAddress::FromIPv4(INADDR_BROADCAST));
  } else if (const std::optional<IpAddress> literal = IpAddress::Parse(host)) {
    addresses.push_back(*literal);
  } else {
    addresses = ResolveAddresses(host, type_ == kStream ? SOCK_STREAM : SOCK_DGRAM);
    if (addresses.empty()) {
      Open();  // as before: an unresolved name leaves an open, unconnected socket
      last_error_ = 0;
      return ConnectState::kFailed;
    }
  }
  return BeginConnect(std::move(addresses), port);
}

CIpSocket::ConnectState CIpSocket::BeginConnect(std::vector<IpAddress> addresses, int port) {
  Close();
  candidates_ = std::move(addresses);
  next_candidate_ = 0;
  connect_port_ = port;
  return ConnectNext();
}

CIpSocket::ConnectState CIpSocket::ConnectNext() {
  int error = 0;
  while (next_candidate_ < candidates_.size()) {
    const IpAddress& address = candidates_[next_candidate_++];
    Open(address.Family());
    if (IsInvalid()) {
      error = last_error_;
      continue;
    }
    const socklen_t length = address.ToSockaddr(address.Family(), connect_port_, &remote_);
    const int flags = ::fcntl(fd_.get(), F_GETFL);
    ::fcntl(fd_.get(), F_SETFL, flags | O_NONBLOCK);
    if (::connect(fd_.get(), reinterpret_cast<sockaddr*>(&remote_), length) == 0) {
      ::fcntl(fd_.get(), F_SETFL, flags & ~O_NONBLOCK);
      return ConnectState::kConnected;
    }
    if (errno == EINPROGRESS || errno == EINTR) return ConnectState::kPending;
    error = errno;
  }
  last_error_ = error;
  return ConnectState::kFailed;
}

CIpSocket::ConnectState CIpSocket::ContinueConnect(std::chrono::milliseconds wait) {
  if (IsInvalid()) return ConnectState::kFailed;
  pollfd fd{fd_.get(), POLLOUT, 0};
  int ready = ::poll(&fd, 1, static_cast<int>(wait.count()));
  if (ready < 0 && errno != EINTR) {
    last_error_ = errno;
    return ConnectState::kFailed;
  }
  if (ready <= 0) return ConnectState::kPending;
  int error = 0;
  socklen_t len = sizeof error;
  if (::getsockopt(fd_.get(), SOL_SOCKET, SO_ERROR, &error, &len) != 0) error = errno;
  if (error != 0) {
    last_error_ = error;
    if (next_candidate_ >= candidates_.size()) return ConnectState::kFailed;
    return ConnectNext();  // the name's next address
  }
  ::fcntl(fd_.get(), F_SETFL, ::fcntl(fd_.get(), F_GETFL) & ~O_NONBLOCK);
  return ConnectState::kConnected;
}

bool CIpSocket::Bind(int port, int backlog) {
  for (const int family : {AF_INET6, AF_INET}) {
    Open(family);
    if (IsInvalid()) {
      if (family == AF_INET6 && last_error_ == EAFNOSUPPORT) continue;  // no IPv6 here
      return false;
    }
    // IPv4 peers reach the IPv6 socket as mapped addresses, whatever the system's default.
    if (family == AF_INET6) {
      int off = 0;
      setsockopt(fd_.get(), IPPROTO_IPV6, IPV6_V6ONLY, &off, sizeof off);
    }
    // A stream port is free again as soon as its listener is closed, even while old
    // connections linger in TIME_WAIT; a live listener or datagram socket on the port still
    // makes this fail.
    if (type_ == kStream) {
      int on = 1;
      setsockopt(fd_.get(), SOL_SOCKET, SO_REUSEADDR, &on, sizeof on);
    }
    const IpAddress any = family == AF_INET ? IpAddress::FromIPv4(INADDR_ANY) : IpAddress();
    sockaddr_storage local{};
    const socklen_t length = any.ToSockaddr(family, port, &local);
    if (::bind(fd_.get(), reinterpret_cast<sockaddr*>(&local), length) != 0) {
      last_error_ = errno;
      if (family == AF_INET6 && (last_error_ == EADDRNOTAVAIL || last_error_ == EAFNOSUPPORT))
        continue;  // IPv6 switched off: IPv4 alone
      return false;
    }
    if (type_ == kStream && ::listen(fd_.get(), backlog) != 0) {
      last_error_ = errno;
      return false;
    }
    return true;
  }
  return false;
}

CIpSocket CIpSocket::Accept(int flags) {
  CIpSocket accepted(kStream);
  int fd;
  do {
    fd = ::accept4(fd_.get(), nullptr, nullptr, SOCK_CLOEXEC | flags);
  } while (fd < 0 && errno == EINTR);
  if (fd < 0) {
    last_error_ = errno;
    accepted.last_error_ = last_error_;
  } else {
    accepted.fd_.Reset(fd);
  }
  return accepted;
}

int CIpSocket::Write(const void* data, int len, int flags) {
  ssize_t n;
  do {
    n = ::send(fd_.get(), data, static_cast<size_t>(len), MSG_NOSIGNAL | flags);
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
    n = ::recv(fd_.get(), buffer, static_cast<size_t>(size), flags);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    last_error_ = errno;
    return -1;
  }
  return static_cast<int>(n);
}

int CIpSocket::ReceiveFrom(void* buffer, int size, IpAddress* source, int flags) {
  sockaddr_storage from{};
  socklen_t from_len = sizeof from;
  ssize_t n;
  do {
    n = ::recvfrom(fd_.get(), buffer, static_cast<size_t>(size), flags,
                   reinterpret_cast<sockaddr*>(&from), &from_len);
  } while (n < 0 && errno == EINTR);
  if (n < 0) {
    last_error_ = errno;
    return -1;
  }
  if (source)
    *source =
        IpAddress::FromSockaddr(reinterpret_cast<sockaddr*>(&from), from_len).value_or(IpAddress());
  return static_cast<int>(n);
}

int CIpSocket::Put(const uint8_t* data, uint32_t size) {
  const int written = Write(data, static_cast<int>(size), MSG_DONTWAIT);
  if (written < 0 && (last_error_ == EAGAIN || last_error_ == EWOULDBLOCK)) return 0;
  return written;
}

int CIpSocket::AwaitingAcknowledgement() const {
  int queued = 0;
  if (type_ != kStream || !fd_ || ::ioctl(fd_.get(), SIOCOUTQ, &queued) != 0) return -1;
  return queued;
}

void CIpSocket::ResetOnClose() {
  const linger abort{1, 0};
  if (fd_) ::setsockopt(fd_.get(), SOL_SOCKET, SO_LINGER, &abort, sizeof abort);
}

void CIpSocket::Shutdown() {
  if (fd_) ::shutdown(fd_.get(), SHUT_RDWR);
}

IpAddress CIpSocket::PeerAddress() {
  sockaddr_storage peer{};
  socklen_t len = sizeof peer;
  if (::getpeername(fd_.get(), reinterpret_cast<sockaddr*>(&peer), &len) != 0) {
    last_error_ = errno;
    return {};
  }
  return IpAddress::FromSockaddr(reinterpret_cast<sockaddr*>(&peer), len).value_or(IpAddress());
}

std::string CIpSocket::PeerHostName() {
  const IpAddress address = PeerAddress();
  if (address.IsUnspecified()) return {};
  std::string name = HostNameOf(address);
  return name.substr(0, name.find(' '));
}

int CIpSocket::LocalPort() const {
  sockaddr_storage own{};
  socklen_t len = sizeof own;
  if (!fd_ || ::getsockname(fd_.get(), reinterpret_cast<sockaddr*>(&own), &len) != 0) return 0;
  if (own.ss_family == AF_INET6) return ntohs(reinterpret_cast<sockaddr_in6*>(&own)->sin6_port);
  return ntohs(reinterpret_cast<sockaddr_in*>(&own)->sin_port);
}

std::string CIpSocket::HostNameOf(const IpAddress& address) {
  sockaddr_storage addr{};
  const socklen_t length = address.ToSockaddr(address.Family(), 0, &addr);
  char name[NI_MAXHOST];
  if (getnameinfo(reinterpret_cast<sockaddr*>(&addr), length, name, sizeof name, nullptr, 0,
                  NI_NAMEREQD) != 0)
    return {};
  return name;
}

}  // namespace video
