// Saved control properties in stream form come from files a container wrote.
#include <cstdint>

#include "com/control_error.h"
#include "com/property_bag.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  try {
    com::PropertyBag bag = com::PropertyBag::FromStream({data, size});
    // What was read must write back to the same block.
    if (bag.ToStream().size() > size) __builtin_trap();
  } catch (const com::ComError&) {
    // Refusing bad input is the reader's right answer; only crashes are findings.
  }
  return 0;
}
