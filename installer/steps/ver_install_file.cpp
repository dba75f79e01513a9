#include "steps/ver_install_file.h"

#include <sys/stat.h>

#include <cerrno>

#include "list/file_version.h"
#include "steps/atomic_copy.h"

namespace kestrin {

namespace {

uint32_t SpaceOrAccess(int error, uint32_t otherwise) {
  switch (error) {
    case ENOSPC:
    case EDQUOT:
    case EFBIG:  // the file-size limit: the disk is as good as full for this file
      return kVifOutOfSpace;
    case EROFS:
      return kVifWriteProt;
    case EACCES:
    case EPERM:
      return kVifAccessViolation;
    case ENOMEM:
      return kVifOutOfMemory;
    case ETXTBSY:
    case EBUSY:
      return kVifFileInUse;
    default:
      return otherwise;
  }
}

}  // namespace

VerInstallResult VerInstallFile(uint32_t flags, const std::string& src_name,
                                const std::string& dest_name, const std::string& src_dir,
                                const std::string& dest_dir,
                                const std::function<void(const std::string&)>& on_temp,
                                const std::function<void(int64_t)>& on_bytes) {
  const std::string source = src_dir + src_name;
  const std::string dest = dest_dir + dest_name;

  struct stat src_st {};
  if (::stat(source.c_str(), &src_st) != 0 || !S_ISREG(src_st.st_mode))
    return {kVifCannotReadSrc, errno ? errno : EISDIR};
  struct stat dst_st {};
  const bool dest_exists = ::lstat(dest.c_str(), &dst_st) == 0;
  if (dest_exists) {
    if (S_ISDIR(dst_st.st_mode)) return {kVifCannotDelete, EISDIR};
    // The owner's write bit stands for the read-only attribute.
    if (S_ISREG(dst_st.st_mode) && !(dst_st.st_mode & S_IWUSR)) return {kVifWriteProt, EACCES};
  }
  if (!(flags & kViffForceInstall) && dest_exists) {
    const auto src_version = ReadFileVersion(source);
    const auto dst_version = ReadFileVersion(dest);
    if (src_version && dst_version && *src_version < *dst_version) return {kVifSrcOld, 0};
  }

  const AtomicCopyResult copy = AtomicCopy(source, dest, on_temp, true, on_bytes);
  using Stage = AtomicCopyResult::Stage;
  switch (copy.stage) {
    case Stage::kDone:
      return {};
    case Stage::kOpenSource:
    case Stage::kRead:
      return {copy.error == ENOMEM ? kVifOutOfMemory : kVifCannotReadSrc, copy.error};
    case Stage::kCreateTemp:
      return {SpaceOrAccess(copy.error, kVifCannotCreate), copy.error};
    case Stage::kWrite:
    case Stage::kSync:
      return {SpaceOrAccess(copy.error, kVifCannotCreate), copy.error};
    case Stage::kRename:
      return {SpaceOrAccess(copy.error, kVifCannotRename), copy.error};
  }
  return {kVifBuffTooSmall, 0};
}

}  // namespace kestrin
