#pragma once
// The setup toolkit's program folders and shortcuts on the freedesktop menu: a shortcut is a
// desktop entry in the user's applications directory, a folder a submenu made of a directory
// entry and a merge file that lists the folder's entries. Every file the kit writes there
// carries its prefix and the folder's name, so a shortcut is found again by folder and
// caption, and removal takes only what the kit wrote.
//
// The directories follow XDG_DATA_HOME (default ~/.local/share) and XDG_CONFIG_HOME (default
// ~/.config), read at each call. Called on the installer's one thread.

#include <filesystem>
#include <optional>
#include <string>

namespace kestrin {

class DesktopMenu {
 public:
  static constexpr char kPrefix[] = "videokit-";

  static std::filesystem::path ApplicationsDir();      // $XDG_DATA_HOME/applications
  static std::filesystem::path DirectoryEntriesDir();  // $XDG_DATA_HOME/desktop-directories
  static std::filesystem::path MergedMenusDir();       // $XDG_CONFIG_HOME/menus/applications-merged

  // The files of a folder and of a shortcut; nullopt for an empty name.
  static std::optional<std::filesystem::path> EntryFile(const std::string& folder,
                                                        const std::string& caption);
  static std::optional<std::filesystem::path> DirectoryFile(const std::string& folder);
  static std::optional<std::filesystem::path> MergeFile(const std::string& folder);

  // The name the menu shows: the caption, after the folder's name unless it starts with it
  // ("VideoKit Sender").
  static std::string DisplayName(const std::string& folder, const std::string& caption);

  static bool CreateFolder(const std::string& folder);
  // The entry starts `target` with `arguments` (split as a shell splits them) in the
  // target's directory; an icon installed beside the program (sender.png beside sender) is
  // named.
  static bool CreateLink(const std::string& folder, const std::string& caption,
                         const std::string& target, const std::string& arguments);
  static bool RemoveLink(const std::string& folder, const std::string& caption);
  static bool LinkExists(const std::string& folder, const std::string& caption);
  // The submenu goes once it holds no entry; true when it is gone.
  static bool RemoveFolder(const std::string& folder);

 private:
  // Lists the folder's entries in its merge file; a file of the same text stays untouched.
  static bool WriteMergeFile(const std::string& folder);
};

}  // namespace kestrin
