#pragma once
// The logic of the directory dialog `SelectPath`: the handed path is split into the longest
// prefix of existing directories (shown in the directory list `Verzeichnis1`) and the rest
// from the first missing directory on; `Text1` joins the two. A "drive" (`Laufwerk1`) is a
// mounted file system.
//
// Used on the installer's one thread only.

#include <string>
#include <vector>

namespace kestrin {

class SelectPath {
 public:
  explicit SelectPath(const std::string& handed);

  const std::string& directory() const { return directory_; }  // Verzeichnis1
  const std::string& drive() const { return drive_; }          // Laufwerk1
  const std::string& text() const { return text_; }            // Text1
  const std::string& rest() const { return rest_; }

  void SetText(const std::string& text) { text_ = text; }
  void ChangeDrive(const std::string& mount_point);
  void ChangeDirectory(const std::string& dir);

  // The subdirectories of the current directory, sorted, names not beginning with ".".
  std::vector<std::string> Subdirectories() const;
  // Mount points of real file systems, sorted; "/" first.
  static std::vector<std::string> Drives();
  // The mount point that holds `dir`.
  static std::string DriveOf(const std::string& dir);

  // "Übernehmen": Text1 trimmed, without a trailing "/" (the root keeps it).
  std::string Accept() const;
  // "Abbrechen".
  static std::string Cancel() { return {}; }

 private:
  void UpdateText();

  std::string directory_;
  std::string rest_;
  std::string drive_;
  std::string text_;
};

}  // namespace kestrin
