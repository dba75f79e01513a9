#pragma once
// The setup toolkit on Linux: statvfs for free space, the file system (st_dev) as the drive,
// NT with the new shell as the platform, posix_spawn for programs, dlopen + DllRegisterServer
// for self-registration, the freedesktop menu (DesktopMenu) for folders and shortcuts.
//
// Called on the installer's one thread.

#include <functional>

#include "toolkit/setup_toolkit.h"

namespace kestrin {

class SystemToolkit : public SetupToolkit {
 public:
  // `pump` runs pending window events while a started program is waited for.
  explicit SystemToolkit(std::function<void()> pump = {}) : pump_(std::move(pump)) {}

  base::Result<int64_t> DiskSpaceFree(const std::string& dir) override;
  std::optional<uint64_t> DriveOf(const std::string& dir) override;
  int GetWinPlatform() override { return 1; }
  bool IsNTWithNewShell() override { return true; }
  base::Result<void> RunAndWait(const std::string& command_line, int window_state) override;
  bool StartProgram(const std::vector<std::string>& argv) override;
  std::string DocumentViewer() override;
  long SelfRegisterLibrary(const std::string& path) override;
  long SelfUnregisterLibrary(const std::string& path) override;
  bool CreateShellFolder(const std::string& folder) override;
  bool CreateShellLink(const std::string& folder, const std::string& caption,
                       const std::string& target, const std::string& arguments) override;
  bool RemoveShellLink(const std::string& folder, const std::string& caption) override;
  bool ShellLinkExists(const std::string& folder, const std::string& caption) override;
  bool RemoveShellFolder(const std::string& folder) override;
  std::string GetLongPathName(const std::string& path) override { return path; }
  std::vector<std::string> ShellDirs() override;

 private:
  std::function<void()> pump_;
};

// The nearest directory at or above `dir` that exists ("/" at the latest).
std::string NearestExistingDir(const std::string& dir);
// The directory for temporary files: TMP, else TEMP, else /tmp; with a trailing "/". The
// name is kept as it is (upper-casing it would name another directory here).
std::string TempDir();
// The program's file found along PATH, or empty.
std::string FindOnPath(const std::string& program);

}  // namespace kestrin
