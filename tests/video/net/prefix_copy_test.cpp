// Every version of the receiver's inner copy finds the same place as the rule says, copies
// what comes before it and writes nothing beyond its bytes.
#include <random>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/prefix_copy.h"

namespace {

// The rule, a byte at a time: the first FE followed by D5 or by the end.
size_t Expected(const std::vector<uint8_t>& src) {
  for (size_t i = 0; i < src.size(); ++i)
    if (src[i] == 0xFE && (i + 1 == src.size() || src[i + 1] == 0xD5)) return i;
  return src.size();
}

TEST(PrefixCopy, EveryVersionFollowsTheRule) {
  std::vector<std::pair<const char*, video::CopyUntilPrefixFn>> versions = {
      {"portable", &video::CopyUntilPrefixPortable}, {"chosen", &video::CopyUntilPrefix}};
  if (video::CopyUntilPrefixFn avx2 = video::CopyUntilPrefixAvx2())
    versions.push_back({"avx2", avx2});
  std::mt19937 rng(11);
  // Few bytes of the marker (long runs, whole blocks skipped), many (a hit in every block,
  // FE at block edges with D5 behind the block), and nothing but FE and D5.
  const struct {
    int marker_share;  // of 8
    const char* what;
  } mixes[] = {{0, "no marker bytes"}, {1, "sparse"}, {4, "dense"}, {8, "only FE and D5"}};
  std::vector<std::pair<std::string, std::vector<uint8_t>>> inputs;
  for (const auto& mix : mixes) {
    for (size_t n = 0; n <= 300; ++n) {
      std::vector<uint8_t> src(n);
      for (auto& b : src) {
        const int roll = int(rng() % 8);
        b = roll < mix.marker_share ? (rng() % 2 ? 0xFE : 0xD5) : uint8_t(rng() % 200);
      }
      inputs.emplace_back(mix.what, std::move(src));
    }
  }
  // The edges of a block: an FE as its last byte with D5, something else or the end behind it.
  for (size_t n : {64, 65, 128, 129, 192, 256, 257}) {
    for (int behind : {0xD5, 0x11, -1}) {
      std::vector<uint8_t> src(n, 0x11);
      const size_t fe = behind < 0 ? n - 1 : n / 64 * 64 - 1;
      if (fe + 1 >= n && behind >= 0) continue;
      src[fe] = 0xFE;
      if (behind >= 0) src[fe + 1] = uint8_t(behind);
      inputs.emplace_back("FE at a block's end", std::move(src));
    }
  }
  for (const auto& [what, src] : inputs) {
    const size_t n = src.size();
    const size_t expected = Expected(src);
    for (const auto& [name, copy] : versions) {
      std::vector<uint8_t> dst(n + 64, 0xAA);
      const size_t got = copy(src.data(), dst.data(), n);
      ASSERT_EQ(got, expected) << name << ", " << what << ", " << n << " bytes";
      for (size_t i = 0; i < got; ++i)
        ASSERT_EQ(dst[i], src[i]) << name << ", " << what << ", byte " << i << " of " << n;
      for (size_t i = n; i < dst.size(); ++i)
        ASSERT_EQ(dst[i], 0xAA) << name << ", " << what << ": wrote beyond " << n;
    }
  }
}

}  // namespace
