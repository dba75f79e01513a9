// Exact undo on the kit's own installation source: a first installation that fails at any of
// its files (the file missing from the source, its destination read-only, the disk full) and
// is aborted there, or is aborted at the overwrite warning, leaves the system root as it was.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <string>
#include <vector>

#include "copy_rig.h"
#include "file_line.h"
#include "kestrin_process.h"
#include "setup_list.h"
#include "tree_snapshot.h"

namespace kestrin_test {
namespace {

namespace fs = std::filesystem;

fs::path KitSource() {
  return kit_test::BuildDir() / "installation-source";
}

// The files the kit's list installs, in its order.
std::vector<std::string> KitFiles() {
  std::vector<std::string> files;
  for (const std::string& line : SplitLines(ReadFile(KitSource() / "setup.lst"))) {
    if (line.rfind("File", 0) != 0) continue;
    const auto fields = SplitFields(line.substr(line.find('=') + 1));
    if (fields && fields->size() >= 4) files.push_back((*fields)[3]);
  }
  return files;
}

class KitRun {
 public:
  KitRun() : source(root.path() / "quelle"), target(root.path() / "Program Files" / "VideoKit") {
    // The source as links to the build's files: cheap, and a test may take one away.
    fs::create_directories(source);
    for (const auto& entry : fs::directory_iterator(KitSource()))
      fs::create_hard_link(entry.path(), source / entry.path().filename());
    fs::create_directories(root.path() / "tmp");
    setenv("TMP", (root.path() / "tmp").c_str(), 1);
  }
  ~KitRun() { unsetenv("TMP"); }

  RootSnapshot Snap() const { return SnapshotRoot(root.path(), registry, {"quelle"}); }
  int Install(const std::string& answers, rlim_t file_size_limit = 0) {
    return process.Run(answers + ReadFile(source / "unattended.txt"), source.string(),
                       file_size_limit);
  }

  kit_test::TempSystemRoot root;
  fs::path source;
  fs::path target;
  reg::Registry registry;
  KestrinProcess process;
};

constexpr char kGoOnOverwriting[] =
    "answer Möchten Sie Setup abbrechen? => Nein\nanswer Sind Sie sicher => Ja\n";

TEST(KitUndoTest, EveryFailedFileOfTheKitIsUndoneExactly) {
  const std::vector<std::string> files = KitFiles();
  ASSERT_GE(files.size(), 9u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    {
      // The license is read before the copy starts; without it the pages differ.
      if (name == "lizenz.txt") continue;
      KitRun r;
      fs::remove(r.source / name);
      const RootSnapshot before = r.Snap();
      EXPECT_EQ(r.Install("answer Kann Datei nicht öffnen => Abbrechen\n"), kExitAborted)
          << r.process.Output();
      EXPECT_NE(r.process.Output().find("Kann Datei nicht öffnen: | " + r.source.string() + "/" +
                                        name + " | No such file or directory"),
                std::string::npos)
          << r.process.Output();
      const RootSnapshot after = r.Snap();
      EXPECT_EQ(before, after) << SnapshotDiff(before, after);
    }
    {
      KitRun r;
      fs::create_directories(r.target);
      WriteFile(r.target / name, "eine alte Fassung");
      SetModified(r.target / name, 2000, 1, 1);  // older than the list's date
      ::chmod((r.target / name).c_str(), 0444);
      const RootSnapshot before = r.Snap();
      EXPECT_EQ(r.Install(std::string(kGoOnOverwriting) +
                          "answer Zieldatei ist schreibgeschützt => Abbrechen\n"),
                kExitAborted)
          << r.process.Output();
      EXPECT_NE(r.process.Output().find(name + " | Zieldatei ist schreibgeschützt"),
                std::string::npos)
          << r.process.Output();
      const RootSnapshot after = r.Snap();
      EXPECT_EQ(before, after) << SnapshotDiff(before, after);
    }
  }
}

TEST(KitUndoTest, AFullDiskAndTheOverwriteWarningAreUndoneExactly) {
  // The largest file does not fit; every smaller one before it does.
  std::string largest;
  uintmax_t size = 0;
  for (const std::string& name : KitFiles())
    if (fs::file_size(KitSource() / name) > size) {
      size = fs::file_size(KitSource() / name);
      largest = name;
    }
  {
    KitRun r;
    const RootSnapshot before = r.Snap();
    EXPECT_EQ(r.Install("answer Nicht genügend Speicher im Ziellaufwerk => Abbrechen\n",
                        static_cast<rlim_t>(size - 1)),
              kExitAborted)
        << r.process.Output();
    EXPECT_NE(r.process.Output().find(largest + " | Nicht genügend Speicher im Ziellaufwerk"),
              std::string::npos)
        << r.process.Output();
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(before, after) << SnapshotDiff(before, after);
  }
  {
    KitRun r;
    fs::create_directories(r.target);
    WriteFile(r.target / "readme.txt", "vom Benutzer");
    const RootSnapshot before = r.Snap();
    EXPECT_EQ(r.Install("answer Möchten Sie Setup abbrechen? => Ja\n"
                        "answer Bitte führen Sie Setup erneut aus => OK\n"),
              kExitAborted)
        << r.process.Output();
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(before, after) << SnapshotDiff(before, after);
  }
}

}  // namespace
}  // namespace kestrin_test
