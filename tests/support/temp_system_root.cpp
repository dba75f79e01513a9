#include "support/temp_system_root.h"

#include <cstdlib>
#include <stdexcept>

#include "sysroot/system_root.h"

namespace kit_test {

TempSystemRoot::TempSystemRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kitroot-XXXXXX").string();
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* old = std::getenv(sysroot::kRootVariable)) {
    previous_ = old;
    had_previous_ = true;
  }
  setenv(sysroot::kRootVariable, path_.c_str(), 1);
  sysroot::SystemRoot::EnsureLayout();
  // The desktop's folders (menu entries, fonts) are private to the root too, so no test
  // touches the user's desktop and every snapshot of the root sees them.
  for (auto& [name, dir] : xdg_) {
    if (const char* old = std::getenv(name)) dir.previous = old;
    const std::filesystem::path mine = path_ / "xdg" / dir.below;
    std::filesystem::create_directories(mine);
    setenv(name, mine.c_str(), 1);
  }
}

TempSystemRoot::~TempSystemRoot() {
  if (had_previous_)
    setenv(sysroot::kRootVariable, previous_.c_str(), 1);
  else
    unsetenv(sysroot::kRootVariable);
  for (const auto& [name, dir] : xdg_) {
    if (dir.previous)
      setenv(name, dir.previous->c_str(), 1);
    else
      unsetenv(name);
  }
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BuildDir() {
  const char* dir = std::getenv("KIT_BUILD_DIR");
  return dir ? dir : std::filesystem::current_path();
}

}  // namespace kit_test
