#include "sysroot/system_root.h"

#include <cstdlib>

namespace sysroot {

std::filesystem::path SystemRoot::Path() {
  // A variable that is set but empty counts as unset, so the next choice applies.
  if (const char* root = std::getenv(kRootVariable); root && *root) return root;
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return std::filesystem::path(data) / "videokit" / "root";
  const char* home = std::getenv("HOME");
  return std::filesystem::path(home && *home ? home : "/tmp") / ".local" / "share" / "videokit" /
         "root";
}

void SystemRoot::EnsureLayout() {
  for (const auto& dir : {HiveDir(), SystemDir(), FontsDir()})
    std::filesystem::create_directories(dir);
}

}  // namespace sysroot
