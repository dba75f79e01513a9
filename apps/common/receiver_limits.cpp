#include "common/receiver_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>

#include "registry/registry.h"

namespace apps {

ReceiverLimits ReadReceiverLimits(const std::string& key) {
  ReceiverLimits limits;
  try {
    const reg::Registry registry;
    auto read = [&](const char* name, int32_t& out) {
      const std::optional<uint32_t> v = registry.GetDword(reg::Hive::kCurrentUser, key, name);
      if (v && *v != 0) out = static_cast<int32_t>(std::min<uint32_t>(*v, INT16_MAX));
    };
    read(kMaxReceiversPerHost, limits.per_host);
    read(kMaxReceivers, limits.total);
  } catch (const reg::RegistryError&) {
    // A damaged hive leaves the defaults in force.
  }
  return limits;
}

bool SameReceiverHost(const std::string& a, const std::string& b) {
  if (a == b) return true;
  in6_addr x{}, y{};
  if (inet_pton(AF_INET6, a.c_str(), &x) != 1 || inet_pton(AF_INET6, b.c_str(), &y) != 1)
    return false;  // IPv4 and names: the same text only
  return std::memcmp(x.s6_addr, y.s6_addr, 8) == 0;
}

}  // namespace apps
