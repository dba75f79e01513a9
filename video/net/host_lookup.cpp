#include "net/host_lookup.h"

#include <netdb.h>
#include <unistd.h>
#include <algorithm>

namespace video {

std::string DottedAddress(uint32_t address) {
  return std::to_string(address >> 24) + "." + std::to_string((address >> 16) & 0xFF) + "." +
         std::to_string((address >> 8) & 0xFF) + "." + std::to_string(address & 0xFF);
}

bool IsPrivateAddress(uint32_t address) {
  const uint32_t a = address >> 24;
  const uint32_t b = (address >> 16) & 0xFF;
  return a == 10 || a == 0 || a == 127 || (a == 172 && b >= 16 && b <= 31) ||
         (a == 192 && b == 168);
}

std::string ChooseMyIP(const std::vector<uint32_t>& addresses) {
  for (uint32_t a : addresses)
    if (!IsPrivateAddress(a)) return DottedAddress(a);
  return addresses.empty() ? "" : DottedAddress(addresses.front());
}

std::optional<std::string> LocalHostName() {
  // The zeroed byte beyond the 256 offered to gethostname ends the string even if the name fills
  // them all.
  char name[257] = {};
  if (gethostname(name, 256) != 0) return std::nullopt;
  return std::string(name);
}

std::vector<uint32_t> ResolveIPv4(const std::string& name) {
  std::vector<uint32_t> out;
  for (const IpAddress& a : ResolveAddresses(name, SOCK_STREAM))
    if (a.IsIPv4()) out.push_back(a.IPv4());
  return out;
}

std::vector<IpAddress> ResolveAddresses(const std::string& name, int socktype) {
  std::vector<IpAddress> out;
  addrinfo hints{};
  hints.ai_family = AF_UNSPEC;
  hints.ai_socktype = socktype;  // one entry per address, not one per socket type
  addrinfo* list = nullptr;
  if (name.empty() || getaddrinfo(name.c_str(), nullptr, &hints, &list) != 0) return out;
  for (addrinfo* ai = list; ai; ai = ai->ai_next) {
    const std::optional<IpAddress> a = IpAddress::FromSockaddr(ai->ai_addr, ai->ai_addrlen);
    if (a && std::find(out.begin(), out.end(), *a) == out.end()) out.push_back(*a);
  }
  freeaddrinfo(list);
  return out;
}

}  // namespace video
