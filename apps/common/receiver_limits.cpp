#include "common/receiver_limits.h"

#include <algorithm>
#include <cstdint>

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

}  // namespace apps
