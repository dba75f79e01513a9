#pragma once
// One IP address of either family, as the kit keeps, compares and shows it. IPv4 is held in
// its IPv4-mapped IPv6 form (::ffff:a.b.c.d), so an IPv4 peer seen by a dual-stack socket and
// the same peer typed as "a.b.c.d" are one address, and it shows as plain dotted IPv4. An IPv6
// address keeps its zone (the interface of a link-local address, "fe80::1%eth0"): without it
// such an address cannot be reached, and the same address on two interfaces is two peers.
//
// Thread: any (a value).

#include <netinet/in.h>
#include <sys/socket.h>

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <string>

namespace video {

class IpAddress {
 public:
  // ::, the unspecified address.
  IpAddress() = default;
  // An IPv4 address in host byte order (a.b.c.d = a << 24 | ...).
  static IpAddress FromIPv4(uint32_t address);
  explicit IpAddress(const in6_addr& address);
  // The address of an AF_INET or AF_INET6 socket address; none for any other family.
  static std::optional<IpAddress> FromSockaddr(const sockaddr* address, socklen_t length);
  // A literal: dotted IPv4 as the socket layer reads one ("10.1" included), or IPv6 with or
  // without brackets ("::1", "[::1]"), with a zone by interface name or number ("fe80::1%eth0",
  // "fe80::1%2"). None for a name, a zone no interface has, or anything else.
  static std::optional<IpAddress> Parse(const std::string& text);

  bool IsIPv4() const;
  // The IPv4 address in host byte order; 0 for an IPv6 address.
  uint32_t IPv4() const;
  bool IsUnspecified() const { return *this == IpAddress(); }
  // Dotted IPv4, or the IPv6 text form ("::1"), with its zone by the interface's name (its
  // number when the interface is gone).
  std::string ToString() const;
  // The interface of a scoped IPv6 address; 0 for none.
  uint32_t scope() const { return scope_; }
  // The socket address of this address and port for a socket of `family` (AF_INET or
  // AF_INET6); the length is 0 when an IPv6 address cannot go through an IPv4 socket.
  socklen_t ToSockaddr(int family, int port, sockaddr_storage* out) const;
  // The family a socket needs to reach this address.
  int Family() const { return IsIPv4() ? AF_INET : AF_INET6; }

  const std::array<uint8_t, 16>& bytes() const { return bytes_; }
  auto operator<=>(const IpAddress&) const = default;

 private:
  std::array<uint8_t, 16> bytes_{};
  uint32_t scope_ = 0;
};

}  // namespace video
