#pragma once
// A private system root for one test: made fresh, pointed to by VIDEOKIT_ROOT while the
// object lives, removed afterwards. Tests never touch the user's own root.

#include <filesystem>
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
  std::filesystem::path path_;
  std::string previous_;
  bool had_previous_ = false;
};

// The build tree's directory (for built libraries and programs).
std::filesystem::path BuildDir();

}  // namespace kit_test
