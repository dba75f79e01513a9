#pragma once
// Name and address lookups of the Command control: this machine's name and public address,
// and forward lookups. The uint32_t addresses here are IPv4 in host byte order
// (a.b.c.d = a << 24 | ...): what MyIP and DNS show stays IPv4.
//
// Thread: any; lookups block until the resolver answers.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "net/ip_address.h"

namespace video {

std::string DottedAddress(uint32_t address);
// 10/8, 0/8, 127/8, 172.16/12 and 192.168/16 are private or special.
bool IsPrivateAddress(uint32_t address);
// The first public address, else the first one, else "".
std::string ChooseMyIP(const std::vector<uint32_t>& addresses);
// This machine's host name; none on failure.
std::optional<std::string> LocalHostName();
// The IPv4 addresses of a name in the resolver's order, each once; empty when unresolved.
std::vector<uint32_t> ResolveIPv4(const std::string& name);
// The addresses of both families of a name in the resolver's order, each once; empty when
// unresolved. `socktype` as getaddrinfo takes it.
std::vector<IpAddress> ResolveAddresses(const std::string& name, int socktype);

}  // namespace video
