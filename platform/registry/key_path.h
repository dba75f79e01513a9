#pragma once
// Key paths and names: splitting "a\b\c" into checked parts and comparing names the way the
// registry does (ASCII letters without regard to case, every other byte exactly).
//
// Plain functions; any thread.

#include <string>
#include <string_view>
#include <vector>

namespace reg {

// True for a name a key may carry: 1 to kMaxKeyNameLength bytes, no "\" and no control
// characters.
bool IsValidKeyName(std::string_view name);

// Splits a key path at "\" after dropping leading and trailing "\"; "" gives no parts. Throws
// RegistryError for an empty part ("a\\b"), an invalid name or more than kMaxKeyDepth parts.
std::vector<std::string> SplitKeyPath(std::string_view path);

}  // namespace reg
