#pragma once
// The version-checking file installation of the platform, on Linux: refuses to put an older
// version over a newer one (unless forced), copies through a temporary file in the
// destination directory (AtomicCopy), and reports what went wrong as the VIF_* bits callers
// of the Windows function know, with the system's error number beside them.
//
// Plain function; any thread.

#include <cstdint>
#include <functional>
#include <string>

namespace kestrin {

inline constexpr uint32_t kViffForceInstall = 0x0001;

inline constexpr uint32_t kVifTempFile = 0x00000001;
inline constexpr uint32_t kVifMismatch = 0x00000002;
inline constexpr uint32_t kVifSrcOld = 0x00000004;
inline constexpr uint32_t kVifDiffLang = 0x00000008;
inline constexpr uint32_t kVifDiffCodePg = 0x00000010;
inline constexpr uint32_t kVifDiffType = 0x00000020;
inline constexpr uint32_t kVifWriteProt = 0x00000040;
inline constexpr uint32_t kVifFileInUse = 0x00000080;
inline constexpr uint32_t kVifOutOfSpace = 0x00000100;
inline constexpr uint32_t kVifAccessViolation = 0x00000200;
inline constexpr uint32_t kVifSharingViolation = 0x00000400;
inline constexpr uint32_t kVifCannotCreate = 0x00000800;
inline constexpr uint32_t kVifCannotDelete = 0x00001000;
inline constexpr uint32_t kVifCannotRename = 0x00002000;
inline constexpr uint32_t kVifCannotDeleteCur = 0x00004000;
inline constexpr uint32_t kVifOutOfMemory = 0x00008000;
inline constexpr uint32_t kVifCannotReadSrc = 0x00010000;
inline constexpr uint32_t kVifCannotReadDst = 0x00020000;
inline constexpr uint32_t kVifBuffTooSmall = 0x00040000;

struct VerInstallResult {
  uint32_t flags = 0;  // 0: installed
  int error = 0;       // errno behind a failure, 0 when none
};

// Installs src_dir + src_name as dest_dir + dest_name (both directories end with "/").
// `on_temp` hears the temporary file's name before it is made, `on_bytes` the bytes copied.
VerInstallResult VerInstallFile(uint32_t flags, const std::string& src_name,
                                const std::string& dest_name, const std::string& src_dir,
                                const std::string& dest_dir,
                                const std::function<void(const std::string&)>& on_temp = {},
                                const std::function<void(int64_t)>& on_bytes = {});

}  // namespace kestrin
