#pragma once
// One file line of a setup list: "disk,split,source,destination,directory,registration,
// shared,date,size[,version]". SplitFileLine is a plain function over the text so the same
// code runs under the installer, the tests and the fuzzer; it does no I/O of its own and asks
// the caller for the two things that need the machine (resolving a directory text, and
// whether the directory's file system can be read).
//
// Plain functions; any thread (the callbacks decide).

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/text.h"
#include "list/file_version.h"

namespace kestrin {

struct FileDate {
  int month = 0;
  int day = 0;
  int year = 0;      // four digits; a two-digit year is 19yy
  std::string time;  // as written after the blank, may be empty
  auto operator<=>(const FileDate&) const = default;
};

struct FileLine {
  int disk = 0;
  std::string split;          // field 2: non-empty for a part of a split file but the last
  std::string source_name;    // field 3, quotes removed
  std::string dest_name;      // field 4, quotes removed
  std::string dest_dir_text;  // field 5 as written
  std::string dest_dir;       // field 5 resolved: absolute, with a trailing "/"; empty for a
                              // continuation part of a split file
  std::string registration;   // field 6
  bool shared = false;        // field 7 is "$(Shared)"
  bool system_file = false;   // field 5 names $(WinSysPathSysFile)
  FileDate date;              // field 8
  int32_t size = 0;           // field 9
  // Field 10: absent means "read the version from the source file"; present but empty means
  // 0.0.0.0.
  bool has_version_field = false;
  FileVersion version;
  bool continuation = false;  // the line ends after field 4 and field 2 is not empty
  // The line ends after field 4 and field 2 is empty: the last part of a split file.
  bool short_last_part = false;
};

// The destination name of a split file from its first part to its last; shared across lines.
struct SplitState {
  bool in_progress = false;
  std::string dest_name;
};

enum class LineError {
  kNone,
  kSyntax,             // unterminated quote, text after a closing quote, too few fields
  kEmptyName,          // field 3 or 4 empty
  kNoSplitInProgress,  // a line that ends after field 4 outside a split file
  kSplitNameDiffers,   // a part of a split file names another destination
  kNetworkPath,        // field 5 resolves to a path beginning with two separators
  kDriveUnreadable,    // the file system of field 5 cannot be read
  kBadShared,          // field 7 is neither empty nor "$(Shared)"
  kSharedSystemFile,   // "$(Shared)" with $(WinSysPathSysFile)
  kBadDate,            // field 8 is not a date
  kBadSize,            // field 9 negative or beyond 32 bits
  kSplitNotEnded,      // the list ends inside a split file (its last part is missing)
};

const char* LineErrorText(LineError error);

struct LineContext {
  // Resolves a destination directory text (macros, relative paths) to an absolute directory
  // with a trailing "/".
  std::function<std::string(std::string_view)> resolve_dir;
  // Whether the file system holding the directory can be read; empty means always.
  std::function<bool(const std::string& dir)> drive_readable;
};

struct SplitResult {
  LineError error = LineError::kNone;
  FileLine line;
  bool ok() const { return error == LineError::kNone; }
};

// Parses one file line. The split state advances only for a valid line.
SplitResult SplitFileLine(std::string_view text, SplitState& split, const LineContext& context);

// The comma-separated fields of a file line, quotes of fields 3 and 4 honoured; nullopt on a
// syntax error. Used for reading sizes while a setup list is read.
std::optional<std::vector<std::string>> SplitFields(std::string_view text);

// The version a file line installs: field 10, or when the line has none, the version the
// source file carries (nullopt when it carries none).
std::optional<FileVersion> SourceVersion(const FileLine& line, const std::string& source_dir);

// Field 8: month/day/year, the year ending at the first blank, optionally a time after it.
std::optional<FileDate> ParseFileDate(std::string_view text);

// Lenient whole number: leading blanks, an optional sign, digits; other text gives 0.
int64_t LenientNumber(std::string_view text);

// A setup list counts only blanks and tabs as blank (a line end inside a value is kept).
inline constexpr std::string_view kListBlanks = " \t";
inline std::string_view TrimBlanks(std::string_view text) {
  return base::Trim(text, kListBlanks);
}

}  // namespace kestrin
