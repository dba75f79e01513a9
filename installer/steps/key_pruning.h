#pragma once
// Keys the installer created for its lists (the uninstall list, the usage counts) go again
// once their last entry has gone, with every parent left empty, so a removal leaves the hive as
// it found it.
//
// Plain function over a hive in memory; any thread.

#include <string_view>

#include "registry/registry.h"

namespace kestrin {

// Removes the key at `path` and then its parents, each only while it holds neither values nor
// subkeys.
void PruneEmptyKeys(reg::KeyNode& root, std::string_view path);

}  // namespace kestrin
