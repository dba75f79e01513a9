#pragma once
// Hex digits of the kit's text forms (class ids, hive files, registry scripts, journals).
//
// Plain functions; any thread.

namespace base {

// The value of one hex digit of either case; -1 for any other character.
constexpr int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The lower-case digit of a value 0..15.
constexpr char HexChar(int value) {
  return "0123456789abcdef"[value & 15];
}

}  // namespace base
