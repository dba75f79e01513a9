#pragma once
// The shell's "Program Files" and "Common Files" directories, kept as the values
// ProgramFilesDir and CommonFilesDir of HKLM\SOFTWARE\Microsoft\Windows\CurrentVersion.
// Reading a setup list only uses the defaults; the first run that installs writes them, logs
// them as its own ("RegValue" in the base component, so removing everything takes them away)
// and notes them in its journal (so an abort does too).
//
// Used on the installer's one thread only.

#include <string>

namespace kestrin {

struct SetupSession;

inline constexpr char kWindowsCurrentVersionKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";

// The default of "ProgramFilesDir" or "CommonFilesDir": a place inside the system root.
std::string DefaultShellFolder(const std::string& value_name);
// Writes both values where they are missing.
void SeedShellFolders(SetupSession& s);

}  // namespace kestrin
