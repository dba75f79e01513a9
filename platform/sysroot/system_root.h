#pragma once
// The system root: one directory that holds what Windows kept in fixed places — the registry
// hives, the "Windows directory", the "system directory" and the fonts folder. (The program
// menu is the desktop's own freedesktop menu, under XDG_DATA_HOME and XDG_CONFIG_HOME.) It defaults
// to a folder under the user's XDG data directory so nothing needs root rights; the environment
// variable VIDEOKIT_ROOT moves it (every test sets its own).
//
// Thread-safe: every call reads the environment afresh, so a test may change the variable.

#include <filesystem>

namespace sysroot {

inline constexpr const char* kRootVariable = "VIDEOKIT_ROOT";

class SystemRoot {
 public:
  // The root directory itself (not created).
  static std::filesystem::path Path();

  static std::filesystem::path HiveDir() { return Path() / "registry"; }
  static std::filesystem::path WindowsDir() { return Path() / "windows"; }
  static std::filesystem::path SystemDir() { return WindowsDir() / "system"; }
  static std::filesystem::path FontsDir() { return WindowsDir() / "fonts"; }

  // Creates the root and its standard directories when missing. Throws
  // std::filesystem::filesystem_error when they cannot be made.
  static void EnsureLayout();
};

}  // namespace sysroot
