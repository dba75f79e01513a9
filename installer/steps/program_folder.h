#pragma once
// The program folder named after Title and its shortcuts, one per "Icon" line, made with the
// setup toolkit's shell-link calls (desktop entries under the system root's program menu).
// Folder names and captions take an apostrophe for every double quote.
//
// Called on the installer's one thread.

#include <string>
#include <string_view>

namespace kestrin {

struct SetupSession;

// An "Icon" line: the file relative to a base directory, its arguments, and the caption (the
// whole rest of the line); each part trimmed.
struct LinkLine {
  std::string file;
  std::string arguments;
  std::string caption;
};

LinkLine SplitLinkLine(std::string_view line);
// A folder name or caption as the shell gets it: double quotes become apostrophes.
std::string ShellName(std::string_view text);

class ProgramFolder {
 public:
  explicit ProgramFolder(SetupSession& session) : s_(session) {}

  // Title as the folder's name.
  std::string Name() const;

  // The links step of a first installation: the folder, logged as "ShellFolder" in component
  // 0, then the shortcuts of every selected component, logged in that component.
  void CreateFolderAndLinks();
  // A failure offers only Retry or Cancel (which aborts the run).
  void CreateProgramFolder();
  // base_dir: the installation directory, or the source for files left on the medium.
  void CreateLink(int component, const std::string& link_line, const std::string& base_dir);

  // The caption a shortcut of this installation gets: as written, unless another
  // installation's shortcut has it, then with this directory (then " #3", " #4", ...).
  std::string FreeCaption(const std::string& caption) const;

  // Removal; a shortcut or folder that is missing is passed over.
  void RemoveLink(const std::string& caption);
  void RemoveFolder(const std::string& name);

 private:
  // Whether a log of this installation (this run's or the record's) names the shortcut.
  bool LoggedHere(const std::string& caption) const;

  SetupSession& s_;
};

}  // namespace kestrin
