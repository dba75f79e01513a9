#pragma once
// Brings a component's items onto the machine: the copy step of a first installation, the
// walk over a component's file lines and commands, one file line with its version rule,
// split files, wildcard lines, source-disk prompts, the overwrite warning, the status labels
// and the progress bar. The copying itself is VersionedCopy's; everything is logged and
// journaled so an abort undoes it.
//
// Used on the installer's one thread only. Any method may end the program (SetupEnd).

#include <string>
#include <string_view>
#include <vector>

#include "list/file_line.h"

namespace kestrin {

struct SetupSession;

class FileInstaller {
 public:
  explicit FileInstaller(SetupSession& s) : s_(s) {}

  // Run step 2 of a first installation.
  void CopyStep();
  // One component's items: file lines installed, "$" lines queued as commands.
  void InstallComponent(int component);
  // One file line (or wildcard line) of the current component.
  void InstallFileLine(std::string_view line);
  // Waits until the source disk that holds `name` is in its drive.
  void WaitForSourceFile(int disk, const std::string& name);
  // Opens the journal beside the record (the installation directory exists by now) and keeps
  // the machine's state for its undo; a leftover journal there is rolled back first.
  void BeginJournal(const std::vector<std::string>& made_dirs = {});

 private:
  void InstallWildcardLine(const std::vector<std::string>& fields);
  // A file that is not split.
  void InstallWholeFile(const FileLine& f);
  // One part of a split file: the first opens the joined file, each appends, the last
  // installs it.
  void InstallFilePart(const FileLine& f, bool first, bool last);
  // The joined file, installed as its first part's line says; the last part may name its
  // registration.
  void InstallJoinedFile(const FileLine& last_part);
  // The destination side of a line (or of a split file's first part): directory, kept
  // changed file, overwrite warning, version rule. Returns whether to copy; `left_in_place`
  // says the existing file counts as installed.
  bool Decide(const FileLine& f, std::string& dest_dir, bool& left_in_place);
  void OverwriteWarning();
  bool MarkedChanged(const std::string& path) const;
  void QueueRegistration(const FileLine& f, const std::string& dest_dir);
  int DriveKind();

  SetupSession& s_;
};

// The queue form of a command: the source directory quoted for the command line, then the
// command; only the first "$(OS)" is replaced.
std::string QueuedCommand(const std::string& source_dir, std::string command, bool windows95);

}  // namespace kestrin
