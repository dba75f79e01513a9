#pragma once
// Whether a port can be had now, for tests that choose their own ports so that test binaries
// running side by side do not meet.

#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdint>

namespace kit_test {

// True when a socket of `type` (SOCK_STREAM or SOCK_DGRAM) can be bound to `port` on
// `address` (host byte order) at this moment.
inline bool PortFree(int port, int type, in_addr_t address = INADDR_ANY) {
  const int fd = socket(AF_INET, type, 0);
  if (fd < 0) return false;
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(address);
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// The same for IPv6 (`address` :: or ::1); false where the system has no IPv6.
inline bool PortFree6(int port, int type, const in6_addr& address = in6addr_any) {
  const int fd = socket(AF_INET6, type, 0);
  if (fd < 0) return false;
  int on = 1;  // the IPv4 side is probed on its own
  setsockopt(fd, IPPROTO_IPV6, IPV6_V6ONLY, &on, sizeof on);
  sockaddr_in6 a{};
  a.sin6_family = AF_INET6;
  a.sin6_port = htons(static_cast<uint16_t>(port));
  a.sin6_addr = address;
  const bool ok = bind(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  close(fd);
  return ok;
}

// Whether ::1 can be bound here; tests over IPv6 skip without it.
inline bool HasIPv6Loopback() {
  static const bool has = PortFree6(0, SOCK_DGRAM, in6addr_loopback);
  return has;
}

// A port free now for IPv4 and, where there is IPv6, for IPv6: the programs' sockets take both.
inline bool PortFreeBothFamilies(int port, int type) {
  return PortFree(port, type) && (!HasIPv6Loopback() || PortFree6(port, type));
}

}  // namespace kit_test
