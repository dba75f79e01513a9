#pragma once
// Saved control properties: name = value pairs (the property-bag form) and the same pairs as
// one byte block (the stream form). FromStream is the only reader of outside bytes here and
// checks every length.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "com/variant.h"

namespace com {

class PropertyBag {
 public:
  // Case-insensitive lookup.
  std::optional<Variant> Read(std::string_view name) const;
  // Replaces an item of the same name or appends one.
  void Write(std::string_view name, Variant value);
  const std::vector<std::pair<std::string, Variant>>& items() const { return items_; }

  std::vector<uint8_t> ToStream() const;
  // Throws ComError(kInvalidArg) on a malformed block.
  static PropertyBag FromStream(std::span<const uint8_t> bytes);

 private:
  std::vector<std::pair<std::string, Variant>> items_;
};

}  // namespace com
