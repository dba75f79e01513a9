#pragma once
// Turns fuzz bytes into text for a line-based parser. An input whose first byte is even is
// taken as it stands. Otherwise the text is `start` followed by one piece per following byte
// (at most kMaxTokens): a byte below 0x04 stands for one plain character, every other byte for
// one of the parser's own tokens. Short token texts parse whole often enough that the replay
// in the test suite, which draws random bytes, reaches what an accepted input leads to.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

namespace fuzz {

inline constexpr size_t kMaxTokens = 16;

template <size_t N>
std::string TokenText(const uint8_t* data, size_t size, const std::string_view (&tokens)[N],
                      std::string_view start = {}) {
  if (size == 0 || (data[0] & 1) == 0)
    return std::string(reinterpret_cast<const char*>(data), size);
  static constexpr char kPlain[] = " \t\"\n";
  std::string text(start);
  for (size_t i = 1; i < size && i <= kMaxTokens; ++i) {
    if (data[i] < 0x04)
      text += kPlain[data[i] % (sizeof kPlain - 1)];
    else
      text += tokens[data[i] % N];
  }
  return text;
}

}  // namespace fuzz
