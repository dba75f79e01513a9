#pragma once
// Makes a destination directory exist: every missing level is made, noted in the run's
// journal and logged as "CreateDir"; a level that cannot be made offers Abort/Retry/Ignore.
//
// Used on the installer's one thread only.

#include <string>
#include <vector>

namespace kestrin {

struct SetupSession;

// False when the user passed the directory over (Ignore). Abort ends the program.
bool MakeDestinationDir(SetupSession& s, const std::string& dir);

// The levels of `dir` (without a trailing "/") that do not exist, outermost first.
std::vector<std::string> MissingLevels(const std::string& dir);

}  // namespace kestrin
