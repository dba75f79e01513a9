#pragma once
// The setup toolkit: the few machine services the installer relies on (free space, platform,
// starting programs, self-registration, the program menu, long names). One interface so
// tests can put a scripted machine in its place; SystemToolkit is the real one.
//
// Called on the installer's one thread.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"

namespace kestrin {

class SetupToolkit {
 public:
  virtual ~SetupToolkit() = default;

  // Free bytes of the file system that holds `dir` (or its nearest existing parent); fails
  // with the system's reason.
  virtual base::Result<int64_t> DiskSpaceFree(const std::string& dir) = 0;
  // Identity of the file system that holds `dir` (or its nearest existing parent): the
  // "drive" of a path. Two directories lie on the same drive when the identities are equal.
  virtual std::optional<uint64_t> DriveOf(const std::string& dir) = 0;

  // Bit value 2: Windows 95; bit value 1: Windows NT.
  virtual int GetWinPlatform() = 0;
  virtual bool IsNTWithNewShell() = 0;

  // Starts the command line (words split as a shell splits them, no shell runs) and waits
  // until the program has ended. window_state 7 asks for a minimised window without focus.
  // Fails with the reason when the program could not be started (it is then not waited for).
  virtual base::Result<void> RunAndWait(const std::string& command_line, int window_state) = 0;
  // Starts a program without waiting; false when it could not be started.
  virtual bool StartProgram(const std::vector<std::string>& argv) = 0;
  // The program that shows a document to the user, or empty when there is none.
  virtual std::string DocumentViewer() = 0;

  // 0 when the library registered itself.
  virtual long SelfRegisterLibrary(const std::string& path) = 0;
  // 0 when the library removed its own registration (DllUnregisterServer).
  virtual long SelfUnregisterLibrary(const std::string& path) = 0;

  virtual bool CreateShellFolder(const std::string& folder) = 0;
  virtual bool CreateShellLink(const std::string& folder, const std::string& caption,
                               const std::string& target, const std::string& arguments) = 0;
  virtual bool RemoveShellLink(const std::string& folder, const std::string& caption) = 0;
  virtual bool ShellLinkExists(const std::string& folder, const std::string& caption) = 0;
  // The folder goes once it holds no shortcut; what else it holds stays. True when it is gone.
  virtual bool RemoveShellFolder(const std::string& folder) = 0;

  virtual std::string GetLongPathName(const std::string& path) = 0;

  // The directories whose files the folder and shortcut functions change; a run keeps them
  // as they were, so its undo puts them back. A path that ends in "PREFIX*" names only the
  // entries of its directory whose names begin with PREFIX.
  virtual std::vector<std::string> ShellDirs() { return {}; }
};

// Splits a command line into words as a POSIX shell does: blanks separate, single quotes take
// everything literally, double quotes keep blanks and honour \" \\ \$ \`, a backslash outside
// quotes takes the next character literally. nullopt for an unterminated quote.
std::optional<std::vector<std::string>> SplitCommandWords(const std::string& command_line);
// One word for a command line that SplitCommandWords reads back as exactly that word: as it
// is when it holds nothing special, else in single quotes.
std::string QuoteCommandWord(const std::string& word);

// Folders and shortcuts through the shell-link functions, and the uninstall entry, exist
// only with the new shell (Windows 95, or NT with the new shell).
inline bool NewShell(SetupToolkit& toolkit) {
  return (toolkit.GetWinPlatform() & 2) != 0 || toolkit.IsNTWithNewShell();
}

}  // namespace kestrin
