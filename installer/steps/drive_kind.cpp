#include "steps/drive_kind.h"

#include <sys/vfs.h>

#include <cstdint>

#include "steps/copy_state.h"
#include "toolkit/system_toolkit.h"

namespace kestrin {

int SourceDriveKind(const std::string& dir) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  if (dir.size() >= 2 && separator(dir[0]) && separator(dir[1])) return kDriveRemote;
  struct statfs info {};
  if (::statfs(NearestExistingDir(dir).c_str(), &info) != 0) return kDriveUnknown;
  switch (static_cast<uint32_t>(info.f_type)) {
    case 0x9660:      // ISO 9660
    case 0x15013346:  // UDF
      return kDriveCdRom;
    case 0x6969:      // NFS
    case 0x517B:      // SMB
    case 0xFF534D42:  // CIFS
    case 0xFE534D42:  // SMB2
    case 0x65735546:  // FUSE (sshfs and the like)
      return kDriveRemote;
    case 0x01021994:  // tmpfs
    case 0x858458F6:  // ramfs
      return kDriveRamDisk;
    default:
      return kDriveFixed;
  }
}

}  // namespace kestrin
