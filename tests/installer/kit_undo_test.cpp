// Exact undo on the kit's own installation source: a first installation that fails at any of
// its files (the file missing from the source, its destination read-only, the disk full) and
// is aborted there, is aborted at any message box it shows, or is killed during the copy and
// undone by the next start, leaves the system root as it was; so does an update or a removal
// of everything killed at any point of its journal.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "installer/copy_rig.h"
#include "installer/kit_rig.h"
#include "steps/run_journal.h"
#include "toolkit/desktop_menu.h"
#include "toolkit/system_toolkit.h"

namespace kestrin_test {
namespace {

namespace fs = std::filesystem;

constexpr char kGoOnOverwriting[] =
    "answer Möchten Sie Setup abbrechen? => Nein\nanswer Sind Sie sicher => Ja\n";

TEST(KitUndoTest, EveryFailedFileOfTheKitIsUndoneExactly) {
  const std::vector<std::string> files = KitFiles();
  ASSERT_GE(files.size(), 9u);
  for (const std::string& name : files) {
    SCOPED_TRACE(name);
    {
      KitRun r;
      fs::remove(r.source / name);
      std::string script = ReadFile(r.source / "unattended.txt");
      if (name == "lizenz.txt") {
        // Without the license its page is not shown; the copy then misses it like any file.
        const std::string page = "expect-page Picture_Lizenz\nnext\n";
        ASSERT_NE(script.find(page), std::string::npos) << script;
        script.erase(script.find(page), page.size());
      }
      const RootSnapshot before = r.Snap();
      EXPECT_EQ(r.process.Run("answer Kann Datei nicht öffnen => Abbrechen\n" + script,
                              r.source.string()),
                kExitAborted)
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
  // The disk holds no file beyond the kit's largest; each file in turn is made one byte
  // larger (a sparse tail after its own content), so it is the one that does not fit.
  uintmax_t largest = 0;
  for (const std::string& name : KitFiles())
    largest = std::max<uintmax_t>(largest, fs::file_size(KitSource() / name));
  for (const std::string& name : KitFiles()) {
    SCOPED_TRACE(name);
    KitRun r;
    fs::remove(r.source / name);  // a link to the build's file: replaced, not written through
    fs::copy_file(KitSource() / name, r.source / name);
    fs::resize_file(r.source / name, largest + 1);
    const RootSnapshot before = r.Snap();
    EXPECT_EQ(r.Install("answer Nicht genügend Speicher im Ziellaufwerk => Abbrechen\n",
                        static_cast<rlim_t>(largest)),
              kExitAborted)
        << r.process.Output();
    EXPECT_NE(r.process.Output().find(name + " | Nicht genügend Speicher im Ziellaufwerk"),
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

// A box as the answer file shows it: its text on one line, the button pressed.
struct ShownBox {
  std::string text;
  std::string button;
};

std::vector<ShownBox> ShownBoxes(const std::string& output) {
  std::vector<ShownBox> boxes;
  std::istringstream lines(output);
  for (std::string line; std::getline(lines, line);) {
    if (line.rfind("message [", 0) != 0) continue;
    const size_t text = line.find("] ") + 2, arrow = line.rfind(" => ");
    boxes.push_back({line.substr(text, arrow - text), line.substr(arrow + 4)});
  }
  return boxes;
}

// What an answer file can match of a box: its last line (answers cannot span lines).
std::string LastLine(const std::string& one_line) {
  const size_t bar = one_line.rfind(" | ");
  return bar == std::string::npos ? one_line : one_line.substr(bar + 3);
}

// The button that gives up where `go_on` goes on: "Ja" to "Setup abbrechen?", "Nein" to
// "fortfahren?", "Abbrechen" on an error; none for a box that only informs.
std::string AbortChoice(const std::string& go_on) {
  if (go_on == "Nein") return "Ja";
  if (go_on == "Ja") return "Nein";
  if (go_on == "Ignorieren" || go_on == "Wiederholen") return "Abbrechen";
  return "";
}

TEST(KitUndoTest, AnAbortAtEveryMessageBoxIsUndoneExactly) {
  // A first installation that meets every box the kit's source can show: Abbruch on two pages,
  // files already there (the overwrite warning), a read-only one and one missing from the
  // source (both passed over).
  auto prepare = [](KitRun& r) {
    fs::create_directories(r.target);
    for (const char* name : {"readme.txt", "sender"}) {
      WriteFile(r.target / name, "eine alte Fassung");
      SetModified(r.target / name, 2000, 1, 1);
    }
    ::chmod((r.target / "sender").c_str(), 0444);
    fs::remove(r.source / "proxy");
  };
  const std::string pages =
      "expect-page Picture_Drive\ncancel\nnext\nexpect-page Picture_Lizenz\nnext\n"
      "expect-page Picture_Optionen\ncancel\nnext\nexpect-page Picture_Fertig\nnext\n";
  std::vector<ShownBox> boxes;
  {
    KitRun r;
    prepare(r);
    EXPECT_EQ(r.process.Run(pages + "always Setup wirklich abbrechen? => Nein\n"
                                    "always Möchten Sie Setup abbrechen? => Nein\n"
                                    "always Sind Sie sicher => Ja\n"
                                    "always Möchten Sie diesen Fehler übergehen? => Ja\n"
                                    "always Zieldatei ist schreibgeschützt => Ignorieren\n"
                                    "always Kann Datei nicht öffnen => Ignorieren\n",
                            r.source.string()),
              kExitIncomplete)
        << r.process.Output();
    boxes = ShownBoxes(r.process.Output());
  }
  ASSERT_GE(boxes.size(), 7u);

  // The boxes after the k-th are answered by giving up too (an error shown again after
  // "do not pass over" included); the latest kinds first, so a box that repeats an earlier
  // one's text with a question added finds its own answer.
  std::string give_up;
  std::set<std::string> kinds;
  for (auto it = boxes.rbegin(); it != boxes.rend(); ++it)
    if (!AbortChoice(it->button).empty() && kinds.insert(LastLine(it->text)).second)
      give_up += "always " + LastLine(it->text) + " => " + AbortChoice(it->button) + "\n";
  give_up += "always Bitte führen Sie Setup erneut aus => OK\n";

  int aborted = 0;
  for (size_t k = 0; k < boxes.size(); ++k) {
    if (AbortChoice(boxes[k].button).empty()) continue;
    SCOPED_TRACE("box " + std::to_string(k + 1) + ": " + boxes[k].text);
    KitRun r;
    prepare(r);
    const RootSnapshot before = r.Snap();
    std::string answers = pages;
    for (size_t i = 0; i < k; ++i)
      answers += "answer " + LastLine(boxes[i].text) + " => " + boxes[i].button + "\n";
    answers += "answer " + LastLine(boxes[k].text) + " => " + AbortChoice(boxes[k].button) + "\n";
    EXPECT_EQ(r.process.Run(answers + give_up, r.source.string()), kExitAborted)
        << r.process.Output();
    // The k-th box was the one given up at.
    const std::vector<ShownBox> shown = ShownBoxes(r.process.Output());
    ASSERT_GT(shown.size(), k) << r.process.Output();
    EXPECT_EQ(LastLine(shown[k].text), LastLine(boxes[k].text));  // the roots differ
    EXPECT_EQ(shown[k].button, AbortChoice(boxes[k].button));
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(before, after) << SnapshotDiff(before, after);
    ++aborted;
  }
  EXPECT_GE(aborted, 7);
}

TEST(KitUndoTest, ASigkillDuringTheCopyIsUndoneByTheNextStart) {
  // Each point: the source file the run stops at (a pipe nobody writes to, so the run waits
  // there), after the file the journal must show installed first.
  struct Point {
    const char* blocked;
    const char* installed_before;  // nullptr: nothing copied yet
  };
  const Point points[] = {
      {"libvideo.so", nullptr},       // the directories made, the machine's keys seeded
      {"sender", "readme.txt"},       // the old readme overwritten, its backup aside
      {"client", "sender"},           // a second component begun
      {"beispielfilm.avi", "proxy"},  // the last file
  };
  for (const Point& p : points) {
    SCOPED_TRACE(p.blocked);
    KitRun r;
    fs::create_directories(r.target);
    WriteFile(r.target / "readme.txt", "eine alte Fassung");
    SetModified(r.target / "readme.txt", 2000, 1, 1);
    fs::remove(r.source / p.blocked);
    ASSERT_EQ(::mkfifo((r.source / p.blocked).c_str(), 0755), 0);
    const RootSnapshot before = r.Snap();

    const pid_t pid = r.process.Start(
        std::string(kGoOnOverwriting) + ReadFile(r.source / "unattended.txt"), r.source.string());
    ASSERT_GT(pid, 0);
    const fs::path journal = r.target / kestrin::RunJournal::kFileName;
    const std::string mark = p.installed_before
                                 ? "PrivateFile\t" + (r.target / p.installed_before).string()
                                 : std::string("value\tHKCU");
    const bool ready = WaitFor([&] { return ReadFile(journal).find(mark) != std::string::npos; });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(KestrinProcess::Wait(pid), 128 + SIGKILL) << r.process.Output();
    ASSERT_TRUE(ready) << ReadFile(journal) << r.process.Output();
    ASSERT_NE(before, r.Snap());
    if (p.installed_before) {  // the copy came that far (the old readme replaced, for one)
      EXPECT_EQ(ReadFile(r.target / p.installed_before),
                ReadFile(KitSource() / p.installed_before));
    }

    EXPECT_EQ(r.process.Run("answer unterbrochen => OK\ncancel\n"
                            "answer Setup wirklich abbrechen? => Ja\n",
                            r.source.string()),
              kExitAborted)
        << r.process.Output();
    EXPECT_NE(r.process.Output().find("Setup wurde in " + r.target.string() + " unterbrochen"),
              std::string::npos)
        << r.process.Output();
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(before, after) << SnapshotDiff(before, after);
  }
}

// Each point names the journal entry right after which the run is killed ("KIND:N", the N-th
// entry of that kind): the entry is on disk, its change not yet made.
void KillAndRecover(KitRun& r, const std::string& point, const std::function<pid_t()>& start,
                    const std::function<int()>& next_start, const RootSnapshot& expected) {
  SCOPED_TRACE(point);
  {
    ScopedEnv kill_at("KESTRIN_KILL_AT_JOURNAL", point);
    EXPECT_EQ(KestrinProcess::Wait(start()), 128 + SIGKILL) << r.process.Output();
  }
  ASSERT_TRUE(fs::exists(r.target / kestrin::RunJournal::kFileName));
  ASSERT_NE(expected, r.Snap());
  EXPECT_EQ(next_start(), kExitAborted) << r.process.Output();
  EXPECT_NE(r.process.Output().find("Setup wurde in " + r.target.string() + " unterbrochen"),
            std::string::npos)
      << r.process.Output();
  const RootSnapshot after = r.Snap();
  EXPECT_EQ(expected, after) << SnapshotDiff(expected, after);
}

// No hive's temporary file is left beside it (a writer killed before its rename).
std::vector<std::string> HiveTemporaries(const KitRun& r) {
  std::vector<std::string> out;
  for (const auto& e :
       fs::directory_iterator(r.registry.HiveFile(reg::Hive::kLocalMachine).parent_path())) {
    const std::string name = e.path().filename().string();
    if (name.find(".reg.") != std::string::npos && !name.ends_with(".lock")) out.push_back(name);
  }
  return out;
}

TEST(KitUndoTest, AFirstInstallationKilledWhileItRegistersIsUndoneByTheNextStart) {
  // The build's own library registered in the root, as the build does: the installation
  // registers its copy over it, and the undo brings the build's registration back.
  KitRun r;
  kestrin::SystemToolkit toolkit;
  ASSERT_EQ(toolkit.SelfRegisterLibrary((kit_test::BuildDir() / "lib" / "libvideo.so").string()),
            0);
  const RootSnapshot before = r.Snap();
  for (const char* point : {"log-ShellLink:3", "log-DllSelfRegister:1", "log-Software:1"}) {
    // A hive's temporary file as a writer killed before its rename leaves it.
    WriteFile(r.registry.HiveFile(reg::Hive::kLocalMachine).string() + ".Xq3vZa", "halb");
    KillAndRecover(
        r, point,
        [&] { return r.process.Start(ReadFile(r.source / "unattended.txt"), r.source.string()); },
        [&] { return r.process.Run(kRecoverAnswers, r.source.string()); }, before);
    EXPECT_EQ(HiveTemporaries(r), std::vector<std::string>{});
  }
}

TEST(KitUndoTest, TheUndoOfAKilledRunLeavesOtherProgramsMenuEntries) {
  // The desktop's menu folders are shared with every other program: the undo puts back the
  // kit's own entries and leaves an entry another program wrote meanwhile.
  KitRun r;
  ASSERT_EQ(r.Install(""), kestrin::kExitFinished) << r.process.Output();
  const RootSnapshot installed = r.Snap();
  const fs::path newer = r.root.path() / "quelle-neu";
  KitRun::NewerSource(newer, {"client", "proxy"});
  {
    ScopedEnv kill_at("KESTRIN_KILL_AT_JOURNAL", "backup:3");
    EXPECT_EQ(KestrinProcess::Wait(r.process.Start(UpdateAnswers(r.target), newer.string())),
              128 + SIGKILL)
        << r.process.Output();
  }
  const fs::path theirs = kestrin::DesktopMenu::ApplicationsDir() / "anderes-programm.desktop";
  WriteFile(theirs.string(), "[Desktop Entry]\nType=Application\nName=Anderes\nExec=true\n");
  EXPECT_EQ(r.process.Run(kRecoverAnswers, newer.string()), kExitAborted) << r.process.Output();
  ASSERT_TRUE(fs::exists(theirs));
  fs::remove(theirs);
  const RootSnapshot after = r.Snap();
  EXPECT_EQ(installed, after) << SnapshotDiff(installed, after);
}

TEST(KitUndoTest, AnUpdateOrARemovalKilledAtAnyPointIsUndoneByTheNextStart) {
  KitRun r;
  ASSERT_EQ(r.Install(""), kestrin::kExitFinished) << r.process.Output();
  const RootSnapshot installed = r.Snap();
  const fs::path newer = r.root.path() / "quelle-neu";
  KitRun::NewerSource(newer, {"client", "proxy"});

  // The update removes Client and Proxy (each file kept aside first), installs them anew and
  // rewrites the record; the next start on the first page undoes it.
  for (const char* point :
       {"tree:1", "backup:1", "backup:3", "new:1", "log:2", "new:4", "backup:5"}) {
    KillAndRecover(
        r, point, [&] { return r.process.Start(UpdateAnswers(r.target), newer.string()); },
        [&] { return r.process.Run(kRecoverAnswers, newer.string()); }, installed);
  }
  // Removing everything: the registrations, the shortcuts, every file, the record and the
  // directory; the next maintenance start undoes it before it reads the record.
  for (const char* point : {"tree:1", "backup:1", "backup:6", "backup:8", "backup:12"}) {
    KillAndRecover(
        r, point, [&] { return r.StartMaintenance(kRemoveAllAnswers, r.target); },
        [&] { return r.Maintain(kRecoverAnswers, r.target); }, installed);
  }

  // SIGTERM while the update and the removal take the old files away: each stops at its next
  // step and undoes itself.
  for (const bool remove_all : {false, true}) {
    SCOPED_TRACE(remove_all ? "remove all" : "update");
    {
      ScopedEnv term_at("KESTRIN_KILL_AT_JOURNAL", "backup:2:TERM");
      EXPECT_EQ(remove_all ? r.Maintain(kRemoveAllAnswers, r.target)
                           : r.process.Run(UpdateAnswers(r.target), newer.string()),
                kExitAborted)
          << r.process.Output();
    }
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(installed, after) << SnapshotDiff(installed, after);
  }

  // Killed once the run has ended well (its last journal entry), as it drops what it kept:
  // the next start finishes that without a word, and nothing of the run's is left over.
  const auto left_over = [&] {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(r.root.path()))
      if (e.path().filename().string().rfind("~kestrin-", 0) == 0) out.push_back(e.path());
    if (fs::exists(r.target / kestrin::RunJournal::kFileName)) out.push_back("journal");
    return out;
  };
  {
    ScopedEnv kill_at("KESTRIN_KILL_AT_JOURNAL", "commit:1");
    ASSERT_EQ(r.process.Run(UpdateAnswers(r.target), newer.string()), 128 + SIGKILL);
  }
  const size_t shown = r.process.Output().size();
  EXPECT_EQ(r.process.Run(kRecoverAnswers, newer.string()), kExitAborted) << r.process.Output();
  EXPECT_EQ(r.process.Output().find("unterbrochen", shown), std::string::npos)
      << r.process.Output();
  EXPECT_EQ(left_over(), std::vector<std::string>{});
  const std::string next_year = std::to_string(kestrin::FileDateOf(std::time(nullptr)).year + 1);
  EXPECT_NE(ReadFile(r.target / "setup.lst").find("1/2/" + next_year), std::string::npos);
  {
    ScopedEnv kill_at("KESTRIN_KILL_AT_JOURNAL", "commit:1");
    ASSERT_EQ(r.Maintain(kRemoveAllAnswers, r.target), 128 + SIGKILL);
  }
  EXPECT_EQ(r.Maintain("answer setup.lst fehlt => OK\n", r.target), kestrin::kExitEnded)
      << r.process.Output();
  EXPECT_EQ(left_over(), std::vector<std::string>{});
  EXPECT_FALSE(fs::exists(r.target));
}

TEST(KitUndoTest, OfTwoRunsAtOnceOnOneDirectoryTheWinnerRecordsAllItMade) {
  // Started together, both make for the same directory: one is refused (or, coming late,
  // meets the finished installation its answers do not expect) and undoes itself; the other's
  // record names every level it made, so removing everything leaves the root as it was.
  for (int trial = 0; trial < 6; ++trial) {
    SCOPED_TRACE(trial);
    KitRun r;
    const RootSnapshot before = r.Snap();
    const std::string answers =
        "answer Setup läuft bereits => Abbrechen\n" + ReadFile(r.source / "unattended.txt");
    const pid_t first = r.process.Start(answers, r.source.string());
    const pid_t second = r.process.Start(answers, r.source.string());
    std::vector<int> codes = {KestrinProcess::Wait(first), KestrinProcess::Wait(second)};
    std::sort(codes.begin(), codes.end());
    ASSERT_EQ(codes[0], kestrin::kExitFinished) << r.process.Output();
    EXPECT_TRUE(codes[1] == kExitAborted || codes[1] == kestrin::kExitScript) << r.process.Output();
    const std::string record = ReadFile(r.target / "setup.lst");
    for (const fs::path& level : {r.target.parent_path(), r.target})
      EXPECT_NE(record.find("Install_CreateDir=" + level.string() + "\r\n"), std::string::npos)
          << record;
    ASSERT_EQ(r.Maintain(kRemoveAllAnswers, r.target), kestrin::kExitFinished)
        << r.process.Output();
    EXPECT_FALSE(fs::exists(r.target));
    RootSnapshot after = r.Snap();
    // Kept on purpose: the remembered directory.
    r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software\\Ostrevo");
    r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software");
    after = r.Snap();
    EXPECT_EQ(before, after) << SnapshotDiff(before, after);
  }
}

}  // namespace
}  // namespace kestrin_test
