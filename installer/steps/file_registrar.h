#pragma once
// Run step 3: the queued registrations in installation order: fonts into the desktop's font
// configuration, libraries through their own DllRegisterServer, programs with "/REGSERVER",
// registry scripts through the registry import; remote servers are refused.
//
// Used on the installer's one thread only. Any method may end the program (SetupEnd).

#include <string>

namespace kestrin {

struct SetupSession;
struct RegistrationEntry;
class RunJournal;

class FileRegistrar {
 public:
  explicit FileRegistrar(SetupSession& s) : s_(s) {}

  void RegisterQueuedFiles();

  // The directory the desktop's font configuration reads the user's fonts from.
  static std::string FontTableDir();
  // Takes away the font table's link to `font_path` when its font file goes; a link there
  // that points elsewhere is someone else's and stays.
  static void RemoveFontLink(RunJournal& journal, const std::string& font_path);

 private:
  void RegisterFont(const std::string& path);
  // Makes the font directory's missing levels and the link in it; the system's reason when
  // that fails, else empty.
  std::string LinkFont(const std::string& path, const std::string& link);
  void RegisterLibrary(const RegistrationEntry& entry);
  void RegisterProgram(const RegistrationEntry& entry);
  void ImportScript(const RegistrationEntry& entry);
  void JournalScript(const std::string& path);
  void RefuseRemote(const RegistrationEntry& entry);
  // A registration of `name` failed: Abort ends the run, Ignore passes it over (its Note in
  // the log, exit code 5); true for Retry.
  bool RetryRegistration(const std::string& name, const std::string& reason);

  SetupSession& s_;
};

// Whether the file is a program ("an EXE"): a regular file with its run bit that the system
// starts, an ELF file or a script that names its interpreter ("#!").
bool IsExecutableProgram(const std::string& path);
// One word of a command line: in double quotes when it holds a blank or a comma.
std::string CommandWord(const std::string& path);

}  // namespace kestrin
