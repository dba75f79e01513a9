// Replays a fixed series of seeded random inputs of every length up to 4 KiB through a fuzz
// target inside the test suite, so the parsers meet hostile bytes in every build, the
// sanitizer builds included. libFuzzer runs (tools/fuzz.sh) go much further.
#include <cstdint>
#include <random>
#include <vector>

#include <gtest/gtest.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

namespace {

TEST(FuzzReplay, SurvivesSeededRandomInputs) {
  std::mt19937 rng(20261222);
  // Bytes drawn mostly from a small alphabet of structural characters, so that parsers of
  // text and of marked streams get past their first checks.
  const uint8_t alphabet[] = {0xFE, 0xD5, 0x34, 0x21, 0x00, 0x78, '[', ']', '=', '"', '\\',
                              ',',  ' ',  '\n', '\r', 'A',  '0',  '9', ':', ';', 'x', 0xFF};
  for (int i = 0; i < 3000; ++i) {
    std::vector<uint8_t> input(rng() % 4096);
    for (auto& b : input) b = rng() % 3 ? alphabet[rng() % sizeof alphabet] : uint8_t(rng());
    ASSERT_EQ(LLVMFuzzerTestOneInput(input.data(), input.size()), 0) << "input " << i;
  }
}

}  // namespace
