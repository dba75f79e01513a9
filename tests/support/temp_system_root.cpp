/*
 * Gives a test a directory of its own as system root and finds the build tree for it. Construction
 * makes the directory, remembers the root variable's old value, points the variable at the new
 * directory and then creates the layout; destruction puts the variable back and deletes the
 * directory. The variable belongs to the whole process, so objects whose lives overlap must end in
 * reverse order of creation.
 */
#include "support/temp_system_root.h"

#include <cstdlib>
#include <stdexcept>

#include "sysroot/system_root.h"

namespace kit_test {

TempSystemRoot::TempSystemRoot() {
  std::string pattern = (std::filesystem::temp_directory_path() / "kitroot-XXXXXX").string();
  // mkdtemp replaces the X characters in place, so afterwards the pattern holds the real name.
  if (!mkdtemp(pattern.data())) throw std::runtime_error("mkdtemp failed");
  path_ = pattern;
  if (const char* old = std::getenv(sysroot::kRootVariable)) {
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    previous_ = old;
    had_previous_ = true;
  }
  setenv(sysroot::kRootVariable, path_.c_str(), 1);
  // Takes no path, so the variable has to be set before this call.
  sysroot::SystemRoot::EnsureLayout();
}

TempSystemRoot::~TempSystemRoot() {
  if (had_previous_)
    setenv(sysroot::kRootVariable, previous_.c_str(), 1);
  else
    unsetenv(sysroot::kRootVariable);
  // With an error code remove_all reports a failure instead of throwing out of the destructor.
  std::error_code ec;
  std::filesystem::remove_all(path_, ec);
}

std::filesystem::path BuildDir() {
  const char* dir = std::getenv("KIT_BUILD_DIR");
  return dir ? dir : std::filesystem::current_path();
}

}  // namespace kit_test
