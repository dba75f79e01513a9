#pragma once
// A private system root for one test: made fresh, pointed to by VIDEOKIT_ROOT while the
// object lives, removed afterwards, with private XDG data and config folders inside it
// ("xdg/data", "xdg/config"). Tests never touch the user's own root or desktop.

#include <filesystem>
#include <map>
#include <optional>
#include <string>

namespace kit_test {

class TempSystemRoot {
 public:
  TempSystemRoot();
  ~TempSystemRoot();
  TempSystemRoot(const TempSystemRoot&) = delete;
  TempSystemRoot& operator=(const TempSystemRoot&) = delete;

  const std::filesystem::path& path() const { return path_; }

 private:
  struct XdgDir {
    const char* below;  // inside the root's "xdg" folder
    std::optional<std::string> previous;
  };

  std::filesystem::path path_;
  std::string previous_;
  bool had_previous_ = false;
  std::map<const char*, XdgDir> xdg_ = {{"XDG_DATA_HOME", {"data", {}}},
                                        {"XDG_CONFIG_HOME", {"config", {}}}};
};

// The build tree's directory (for built libraries and programs).
std::filesystem::path BuildDir();

}  // namespace kit_test
