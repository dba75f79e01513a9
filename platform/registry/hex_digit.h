#pragma once
// Hex digits of the registry's text forms (hive files and registry scripts).
//
// Plain function; any thread.

namespace reg {

// The value of one hex digit of either case; -1 for any other character.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace reg
