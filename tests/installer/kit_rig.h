#pragma once
// A run of the real kestrin on the kit's own installation source in a private system root:
// the source laid out beside the root as links to the build's files (cheap, and a test may
// take one away or add a changed one), the snapshot of the root without that source.

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "installer/installer_fakes.h"
#include "installer/kestrin_process.h"
#include "installer/tree_snapshot.h"
#include "list/file_line.h"
#include "registry/registry.h"
#include "steps/setup_list.h"
#include "support/temp_system_root.h"

namespace kestrin_test {

inline std::filesystem::path KitSource() {
  return kit_test::BuildDir() / "installation-source";
}

// The files the kit's list installs, in its order.
inline std::vector<std::string> KitFiles() {
  std::vector<std::string> files;
  for (const std::string& line : kestrin::SplitLines(ReadFile(KitSource() / "setup.lst"))) {
    if (line.rfind("File", 0) != 0) continue;
    const auto fields = kestrin::SplitFields(line.substr(line.find('=') + 1));
    if (fields && fields->size() >= 4) files.push_back((*fields)[3]);
  }
  return files;
}

class KitRun {
 public:
  KitRun() : source(root.path() / "quelle"), target(root.path() / "Program Files" / "VideoKit") {
    LinkSource(source);
    std::filesystem::create_directories(root.path() / "tmp");
    setenv("TMP", (root.path() / "tmp").c_str(), 1);
  }
  ~KitRun() { unsetenv("TMP"); }
  KitRun(const KitRun&) = delete;
  KitRun& operator=(const KitRun&) = delete;

  // Another source beside the first, as links to the build's files.
  static void LinkSource(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(KitSource()))
      std::filesystem::create_hard_link(entry.path(), dir / entry.path().filename());
  }

  // Every source under the root is left out ("quelle", "quelle*").
  RootSnapshot Snap() const {
    std::vector<std::string> skip;
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
      if (entry.path().filename().string().rfind("quelle", 0) == 0)
        skip.push_back(entry.path().filename().string());
    return SnapshotRoot(root.path(), registry, skip);
  }
  // The source's own unattended installation, after `answers` (which may stand anywhere).
  int Install(const std::string& answers, rlim_t file_size_limit = 0) {
    return process.Run(answers + ReadFile(source / "unattended.txt"), source.string(),
                       file_size_limit);
  }

  kit_test::TempSystemRoot root;
  std::filesystem::path source;
  std::filesystem::path target;
  reg::Registry registry;
  KestrinProcess process;
};

}  // namespace kestrin_test
