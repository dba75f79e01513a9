#include "common/lenient_number.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

namespace apps {

namespace {

bool IsDigit(char c) {
  return c >= '0' && c <= '9';
}

// The longest prefix of `s` that reads as [digits][.digits][(e|E)[sign]digits]. The process
// locale is never consulted: the decimal point is always '.'.
std::size_t NumberPrefix(std::string_view s) {
  std::size_t i = 0;
  std::size_t digits = 0;
  while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  if (i < s.size() && s[i] == '.') {
    ++i;
    while (i < s.size() && IsDigit(s[i])) ++i, ++digits;
  }
  if (digits == 0) return 0;
  if (i < s.size() && (s[i] == 'e' || s[i] == 'E')) {
    std::size_t j = i + 1;
    if (j < s.size() && (s[j] == '+' || s[j] == '-')) ++j;
    const std::size_t exp_start = j;
    while (j < s.size() && IsDigit(s[j])) ++j;
    if (j > exp_start) i = j;  // "1e" reads as 1
  }
  return i;
}

template <class T>
std::optional<T> Nearest(double value) {
  if (!std::isfinite(value)) return std::nullopt;
  const double r = std::nearbyint(value);  // default rounding: to nearest, halves to even
  if (r < double(std::numeric_limits<T>::min()) || r > double(std::numeric_limits<T>::max()))
    return std::nullopt;
  return static_cast<T>(r);
}

}  // namespace

double LenientNumber(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '+' || text[i] == '-')) negative = text[i++] == '-';
  const std::string_view rest = text.substr(i);
  const std::size_t n = NumberPrefix(rest);
  if (n == 0) return 0.0;
  // from_chars does not take ".5" or "5." in every library; give it a plain form.
  std::string plain(rest.substr(0, n));
  if (plain.front() == '.') plain.insert(plain.begin(), '0');
  double value = 0.0;
  const auto result = std::from_chars(plain.data(), plain.data() + plain.size(), value);
  if (result.ec == std::errc::result_out_of_range) {
    // Too large reads as infinity (then out of every range), too small as 0.
    const auto e = plain.find_first_of("eE");
    value = (e != std::string::npos && plain[e + 1] == '-')
                ? 0.0
                : std::numeric_limits<double>::infinity();
  } else if (result.ec != std::errc()) {
    return 0.0;
  }
  return negative ? -value : value;
}

std::optional<int16_t> NearestInt16(double value) {
  return Nearest<int16_t>(value);
}
std::optional<int32_t> NearestInt32(double value) {
  return Nearest<int32_t>(value);
}

}  // namespace apps
