#pragma once
// Numbers typed by users or received in commands are read leniently: leading blanks are
// skipped, reading stops at the first character that cannot continue a decimal number, and
// empty or non-numeric text gives 0. Conversion to an integer width rounds to the nearest
// value (halves to even) and reports a value outside the width instead of cutting it.
//
// Thread: any (plain functions). Outside input: these are what the fuzzer calls.

#include <cstdint>
#include <optional>
#include <string_view>

namespace apps {

double LenientNumber(std::string_view text);

std::optional<int16_t> NearestInt16(double value);
std::optional<int32_t> NearestInt32(double value);

}  // namespace apps
