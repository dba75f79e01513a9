#pragma once
// The platform's drive kind of a source directory: a network path (two leading separators)
// or a network file system is remote, ISO 9660 and UDF are CD-ROMs, tmpfs and ramfs RAM
// disks, any other readable file system is fixed.
//
// Plain function; any thread.

#include <string>

namespace kestrin {

int SourceDriveKind(const std::string& dir);

}  // namespace kestrin
