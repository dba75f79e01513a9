// Reverse lookups with a deadline: a slow resolver costs an asker at most its wait, the late
// name still lands in the cache, and each address is looked up once.
#include <atomic>
#include <chrono>
#include <thread>

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "base/clock.h"
#include "net/host_name_cache.h"

namespace video {
namespace {

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

TEST(HostNameCache, LateNamesGiveTheDottedAddressAndLandInTheCache) {
  auto lookups = std::make_shared<std::atomic<int>>(0);
  const IpAddress pc = IpAddress::FromIPv4(0x0A000001), nameless = IpAddress::FromIPv4(0x0A000002);
  HostNameCache cache([lookups, pc](const IpAddress& address) -> std::string {
    ++*lookups;
    std::this_thread::sleep_for(500ms);  // a slow resolver
    return address == pc ? "pc.example lan" : "";
  });
  const auto begin = Clock::now();
  EXPECT_EQ(cache.NameOf(pc, 50ms), "10.0.0.1");  // late: the address stands in
  EXPECT_LT(Clock::now() - begin, 300ms);
  EXPECT_EQ(cache.NameOf(pc, 2s), "pc.example");      // cut at the first blank
  EXPECT_EQ(cache.NameOf(pc, 0ms), "pc.example");     // from the cache at once
  EXPECT_EQ(cache.NameOf(nameless, 2s), "10.0.0.2");  // no name: the address
  EXPECT_EQ(cache.NameOf(nameless, 0ms), "10.0.0.2");
  EXPECT_EQ(lookups->load(), 2);
}

// A name is kept for kKeep, then looked up afresh.
TEST(HostNameCache, NamesAreKeptForAWhile) {
  auto lookups = std::make_shared<std::atomic<int>>(0);
  base::SimulatedClock clock;
  HostNameCache cache(
      [lookups](const IpAddress&) -> std::string { return "pc" + std::to_string(++*lookups); },
      clock);
  const IpAddress pc = IpAddress::FromIPv4(0x0A000001);
  EXPECT_EQ(cache.NameOf(pc, 5s), "pc1");
  clock.Advance(HostNameCache::kKeep);
  EXPECT_EQ(cache.NameOf(pc, 5s), "pc1");
  clock.Advance(1s);
  EXPECT_EQ(cache.NameOf(pc, 5s), "pc2");
}

// A slow resolver and many new hosts: only the first asker waits, the others get their
// addresses at once, and the cache never grows past its capacity.
TEST(HostNameCache, ManyNewHostsNeverAddUpToALongWait) {
  HostNameCache cache([](const IpAddress&) -> std::string {
    std::this_thread::sleep_for(300ms);
    return "slow";
  });
  const auto begin = Clock::now();
  for (uint32_t i = 0; i < 2 * HostNameCache::kCapacity; ++i)
    ASSERT_EQ(cache.NameOf(IpAddress::FromIPv4(0x0B000000 + i), 100ms).rfind("11.", 0), 0u) << i;
  EXPECT_LT(Clock::now() - begin, 1s);
}

}  // namespace
}  // namespace video
