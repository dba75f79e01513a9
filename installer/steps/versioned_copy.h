#pragma once
// CopyVersioned: one file through the platform's version-checking installation, with the
// messages and answers of every outcome, the run's journal (the old file kept aside first)
// and the install log.
//
// Used on the installer's one thread only.

#include <string>

namespace kestrin {

struct SetupSession;

class VersionedCopy {
 public:
  explicit VersionedCopy(SetupSession& s) : s_(s) {}

  // True when the file counts as installed: copied, or a newer one left in place.
  bool Copy(const std::string& src_dir, const std::string& dest_dir, const std::string& src_name,
            const std::string& dest_name, bool shared);

 private:
  bool SourceOpens(const std::string& path, std::string& reason);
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
