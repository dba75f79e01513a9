#include "steps/destination_dir.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "steps/setup_session.h"

namespace kestrin {

namespace {

bool IsDir(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

}  // namespace

std::vector<std::string> MissingLevels(const std::string& dir) {
  std::vector<std::string> levels;
  // Every prefix that ends before a "/", and the whole path.
  const std::string path = WithTrailingSlash(dir);
  for (size_t slash = path.find('/', 1); slash != std::string::npos;
       slash = path.find('/', slash + 1)) {
    const std::string prefix = path.substr(0, slash);
    if (!prefix.empty() && !IsDir(prefix)) levels.push_back(prefix);
  }
  return levels;
}

bool MakeDestinationDir(SetupSession& s, const std::string& dir) {
  while (true) {
    bool failed = false;
    std::string reason;
    for (const std::string& level : MissingLevels(dir)) {
      s.journal.CreatedDir(level);
      if (::mkdir(level.c_str(), 0755) == 0) {
        s.AppendLog("CreateDir", level);
        continue;
      }
      if (errno == EEXIST && IsDir(level)) continue;  // made by someone else meanwhile
      reason = std::strerror(errno);
      s.AppendLog("Note", level + " konnte nicht erstellt werden");
      failed = true;
      break;
    }
    if (!failed) return true;
    const Answer answer = s.Ask("Kann Verzeichnis nicht erstellen:\n" + dir + "\n" + reason,
                                s.message_title, Buttons::kAbortRetryIgnore, Icon::kExclamation, 1);
    if (answer == Answer::kAbort) s.AbortSetup();
    if (answer == Answer::kIgnore) return false;
  }
}

}  // namespace kestrin
