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

}  // namespace kit_test
