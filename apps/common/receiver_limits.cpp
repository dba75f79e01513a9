#include "common/receiver_limits.h"

#include <arpa/inet.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <initializer_list>
#include <utility>

#include "registry/registry.h"

namespace apps {

namespace {

// Each named value of `key` that is set and not zero replaces its `out`.
void ReadLimits(const std::string& key,
                std::initializer_list<std::pair<const char*, int32_t*>> values) {
  try {
    const reg::Registry registry;
    for (const auto& [name, out] : values) {
      const std::optional<uint32_t> v = registry.GetDword(reg::Hive::kCurrentUser, key, name);
      if (v && *v != 0) *out = static_cast<int32_t>(std::min<uint32_t>(*v, INT16_MAX));
    }
  } catch (const reg::RegistryError&) {
    // A damaged hive leaves the defaults in force.
  }
}

}  // namespace

ReceiverLimits ReadReceiverLimits(const std::string& key) {
  ReceiverLimits limits;
  ReadLimits(key, {{kMaxReceiversPerHost, &limits.per_host}, {kMaxReceivers, &limits.total}});
  return limits;
}

int32_t ReadCommandConnectionsPerHost(const std::string& key) {
  int32_t count = 0;
  ReadLimits(key, {{kMaxCommandConnectionsPerHost, &count}});
  return count;
}

bool SameReceiverHost(const std::string& a, const std::string& b) {
  if (a == b) return true;
  in6_addr x{}, y{};
  if (inet_pton(AF_INET6, a.c_str(), &x) != 1 || inet_pton(AF_INET6, b.c_str(), &y) != 1)
    return false;  // IPv4 and names: the same text only
  return std::memcmp(x.s6_addr, y.s6_addr, 8) == 0;
}

}  // namespace apps
