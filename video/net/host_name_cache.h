#pragma once
// Reverse lookups that nobody waits on for long. A resolver that takes seconds would stall
// whoever asks (the command listener once did for every command), so names are looked up on
// a thread of their own and kept for a while; an asker waits at most its deadline and gets
// the dotted address when the name is late or there is none. A late name still lands in the
// cache for the next asker.
//
// Thread: any. The lookup thread belongs to the process and is never waited for at exit.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "base/clock.h"
#include "net/ip_address.h"

namespace video {

class HostNameCache {
 public:
  // Looks an address up; "" when it has no name.
  using Resolver = std::function<std::string(const IpAddress& address)>;

  static constexpr size_t kCapacity = 256;
  static constexpr std::chrono::seconds kKeep{300};
  static constexpr std::chrono::milliseconds kWait{250};

  // Names are kept for kKeep on `clock`, which outlives the cache.
  explicit HostNameCache(Resolver resolver = {}, const base::Clock& clock = base::Clock::Steady());
  ~HostNameCache();
  HostNameCache(const HostNameCache&) = delete;
  HostNameCache& operator=(const HostNameCache&) = delete;

  // The process's cache over the system resolver.
  static HostNameCache& Instance();

  // The name of `address` up to its first blank, or its text form (dotted for IPv4) when the name
  // did not come within `wait` or there is none. Only one asker at a time waits for the resolver;
  // while it is busy with another address the dotted form comes at once.
  std::string NameOf(const IpAddress& address, std::chrono::milliseconds wait = kWait);

 private:
  struct State;
  std::shared_ptr<State> state_;
};

}  // namespace video
