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
  void RegisterLibrary(const RegistrationEntry& entry);
  void RegisterProgram(const RegistrationEntry& entry);
  void ImportScript(const RegistrationEntry& entry);
  void JournalScript(const std::string& path);
  void RefuseRemote(const RegistrationEntry& entry);

  SetupSession& s_;
};

// Whether the file is a program ("an EXE"): an executable ELF file.
bool IsExecutableProgram(const std::string& path);
// One word of a command line: in double quotes when it holds a blank or a comma.
std::string CommandWord(const std::string& path);

}  // namespace kestrin
