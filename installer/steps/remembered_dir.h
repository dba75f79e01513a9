#pragma once
// The installation directory remembered for the next run: value "Path" of the product's key
// HKEY_CURRENT_USER\Software\Company\Title.
//
// Called on the installer's one thread.

#include <string>

namespace kestrin {

struct SetupSession;

class RememberedDir {
 public:
  explicit RememberedDir(SetupSession& session) : s_(session) {}

  // The value's text up to its first zero character; empty when missing or unreadable.
  std::string Read() const;
  // Writes the installation directory (without its trailing "/"), making every missing level
  // of the key. A failure is shown; the run goes on, as only the next proposal suffers.
  void Write();
  // HKEY_CURRENT_USER\Software\Company\Title.
  std::string Key() const;

 private:
  SetupSession& s_;
};

}  // namespace kestrin
