#pragma once
// CopyVersioned: one file through the platform's version-checking installation, with the
// messages and answers of every outcome, the run's journal (the old file kept aside first)
// and the install log.
//
// Used on the installer's one thread only.

#include <functional>
#include <string>

#include "base/result.h"

namespace kestrin {

struct SetupSession;

class VersionedCopy {
 public:
  explicit VersionedCopy(SetupSession& s) : s_(s) {}

  // True when the file counts as installed: copied, or a newer one left in place.
  bool Copy(const std::string& src_dir, const std::string& dest_dir, const std::string& src_name,
            const std::string& dest_name, bool shared);

 private:
  // A failure that the user may retry, or pass the file over.
  struct Retry {
    std::string message;  // the failure's reason follows it
    std::string title;
    std::string passed_over;  // the Note when the file is passed over
    bool interruptible;       // a stop request during the attempt ends the run
  };
  // Until `attempt` succeeds, its failure asked with Abort, Retry and Ignore. False when the
  // file is passed over.
  bool Retried(const std::function<base::Result<void>()>& attempt, const Retry& retry);
  static base::Result<void> SourceOpens(const std::string& path);
  // Until the source opens; false when it is passed over.
  bool SourceReady(const std::string& source);
  // Keeps the old file aside or notes the new one; false when the file is passed over.
  bool Journaled(const std::string& dest, bool existed);
  // The version-checked copy with its messages and answers; true when the file counts as
  // installed.
  bool Install(const std::string& src_dir, const std::string& dest_dir, const std::string& src_name,
               const std::string& dest_name);
  // Ignore on a copy error: true when the file is passed over.
  bool PassOver(const std::string& message);

  SetupSession& s_;
};

// Logs a file as installed: a shared one has its usage count raised ("SharedFile"), a private
// one is a "PrivateFile".
void LogInstalledFile(SetupSession& s, const std::string& path, bool shared, bool existed_before);
// A file of the list that this run did not install: its Note, and the run is not complete.
void LogPassedOver(SetupSession& s, const std::string& note);

}  // namespace kestrin
