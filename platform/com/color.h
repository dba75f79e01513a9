#pragma once
#include <cstdint>

namespace com {

// An OLE colour: 0x00BBGGRR, or 0x800000nn for system colour nn.
struct Color {
  uint32_t value = 0;
  bool operator==(const Color&) const = default;
};

}  // namespace com
