#pragma once
// The rule that decides whether a file line's source replaces the destination: versions
// first, and only when neither file carries one, the destination's modification time
// against the line's date.
//
// Plain functions; any thread.

#include <ctime>
#include <optional>

#include "list/file_line.h"
#include "list/file_version.h"

namespace kestrin {

// source_version: field 10, or the version the source file carries (nullopt: none).
// dest_version: the version the destination carries (nullopt: none, or no destination).
// dest_modified: the destination's modification time (nullopt: cannot be read).
bool VersionRuleCopies(const std::optional<FileVersion>& source_version,
                       const std::optional<FileVersion>& dest_version,
                       const std::optional<FileDate>& dest_modified, const FileDate& line_date);

// The local date and time of a time stamp, in the form of a file line's date.
FileDate FileDateOf(std::time_t when);
// The modification time of a file, or nullopt when it cannot be read.
std::optional<FileDate> ModifiedDate(const std::string& path);

// Orders dates by year, month, day, then the time of day (none means midnight).
bool EarlierThan(const FileDate& a, const FileDate& b);

}  // namespace kestrin
