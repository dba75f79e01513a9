#pragma once
// A benchmark runs in a system root of its own, made at start and removed at exit, so it never
// touches the user's registry or registration.
//
// Thread: the main thread, before any other starts.

#include <cstdlib>
#include <filesystem>
#include <string>

namespace kit_bench {

class BenchRoot {
 public:
  BenchRoot() {
    std::string pattern =
        (std::filesystem::temp_directory_path() / "videokit-bench-XXXXXX").string();
    if (mkdtemp(pattern.data())) {
      path_ = pattern;
      setenv("VIDEOKIT_ROOT", pattern.c_str(), 1);
    }
  }
  ~BenchRoot() {
    std::error_code ignored;
    if (!path_.empty()) std::filesystem::remove_all(path_, ignored);
  }
  BenchRoot(const BenchRoot&) = delete;
  BenchRoot& operator=(const BenchRoot&) = delete;

 private:
  std::filesystem::path path_;
};

}  // namespace kit_bench
