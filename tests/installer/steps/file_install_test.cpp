#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <functional>

#include "installer/copy_rig.h"
#include "steps/component_removal.h"
#include "steps/copy_state.h"
#include "steps/file_installer.h"
#include "steps/path_label.h"
#include "steps/run_journal.h"
#include "steps/split_file_joiner.h"
#include "steps/version_rule.h"

namespace kestrin_test {
namespace {

// The shell folder values the first installing run writes, logged as its own.
const std::string kSeeded =
    "Install_RegValue=HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
    "ProgramFilesDir\r\n"
    "Install_RegValue=HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\"
    "CommonFilesDir\r\n";

bool Contains(const std::string& text, const std::string& part) {
  return text.find(part) != std::string::npos;
}

std::string ToUpperAsciiForTest(std::string text) {
  for (char& c : text)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return text;
}

int CountShown(const CopyRig& r, const std::string& part) {
  int n = 0;
  for (const auto& m : r.shown())
    if (Contains(m, part)) ++n;
  return n;
}

TEST(VersionRuleTest, VersionsFirstThenDates) {
  using V = std::optional<FileVersion>;
  using D = std::optional<FileDate>;
  const FileDate line{3, 5, 2024, ""};
  const D older = FileDate{3, 4, 2024, "23:59:59"};
  const D same_day = FileDate{3, 5, 2024, "10:00:00"};
  const D newer = FileDate{3, 6, 2024, "00:00:01"};
  const V v1 = FileVersion{1, 0, 0, 0};
  const V v1_1 = FileVersion{1, 0, 0, 1};  // the revision counts
  const V v2 = FileVersion{2, 0, 0, 0};
  const V none;
  struct Case {
    V source, dest;
    D dest_date;
    bool copies;
  } cases[] = {
      // The destination carries a version: the versions alone decide.
      {v2, v1, newer, true},     // newer source
      {v1_1, v1, newer, true},   // newer in the last word
      {v1, v1, older, false},    // equal
      {v1, v2, older, false},    // older source: never a downgrade
      {v1, v1_1, older, false},  // older in the last word
      {none, v1, newer, true},   // source without version
      {none, v2, older, true},
      // No version at the destination: a known source version copies...
      {v1, none, newer, true},
      {v1, none, same_day, true},
      // ...else the dates: only a destination older than the line's date is replaced.
      {none, none, older, true},
      {none, none, same_day, false},
      {none, none, newer, false},
      {none, none, std::nullopt, true},  // no destination (or no readable time)
  };
  for (const Case& c : cases)
    EXPECT_EQ(VersionRuleCopies(c.source, c.dest, c.dest_date, line), c.copies)
        << (c.source ? c.source->ToString() : "-") << " over "
        << (c.dest ? c.dest->ToString() : "-") << " dated "
        << (c.dest_date ? std::to_string(c.dest_date->day) + " " + c.dest_date->time : "-");
}

TEST(CopyStepTest, InstallsCreatesAndLogsEveryLevel) {
  CopyRig r;
  r.Source("bin/prog", "#!/bin/sh\necho hi\n", 0755);
  SetModified(r.source / "bin/prog", 2024, 2, 1);
  r.List("File1=1,,bin/prog,prog,$(AppPath)bin,,,2/1/2024,18,1.0\n");
  r.target = r.root.path() / "a" / "b" / "ziel";
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  const std::string installed = (r.target / "bin" / "prog").string();
  EXPECT_EQ(ReadFile(installed), "#!/bin/sh\necho hi\n");
  struct stat src {
  }, dst{};
  ASSERT_EQ(::stat((r.source / "bin/prog").c_str(), &src), 0);
  ASSERT_EQ(::stat(installed.c_str(), &dst), 0);
  EXPECT_EQ(dst.st_mode & 07777, 0755u);  // still executable
  EXPECT_EQ(dst.st_mtim.tv_sec, src.st_mtim.tv_sec);
  const std::string a = (r.root.path() / "a").string();
  EXPECT_EQ(r.Log(), "Install_CreateDir=" + a + "\r\nInstall_CreateDir=" + a +
                         "/b\r\nInstall_CreateDir=" + r.target.string() + "\r\n" + kSeeded +
                         "Install_CreateDir=" + r.target.string() +
                         "/bin\r\nInstall_PrivateFile=" + installed + "\r\n");
  EXPECT_EQ(r.session->components[0].installed, "*");
  EXPECT_EQ(r.registry.GetString(reg::Hive::kCurrentUser, "Software\\Ostrevo\\Kit", "Path"),
            r.target.string());
  // The run ended well: no journal, no kept files, no temporary files.
  EXPECT_FALSE(fs::exists(r.target / RunJournal::kFileName));
  for (const auto& e : fs::directory_iterator(r.target / "bin"))
    EXPECT_EQ(e.path().filename(), "prog");
}

TEST(CopyStepTest, AnUninstallableDirectoryAborts) {
  CopyRig r;
  WriteFile(r.root.path() / "datei", "x");
  r.target = r.root.path() / "datei" / "ziel";
  r.Answer("konnte nicht erstellt werden", "OK");
  const RootSnapshot before = r.Snap();
  EXPECT_EQ(r.Install(), kExitAborted);
  ASSERT_EQ(r.shown().size(), 1u);
  EXPECT_TRUE(Contains(r.shown()[0],
                       "Verzeichnis " + r.target.string() + " konnte nicht erstellt werden. | "))
      << r.shown()[0];
  EXPECT_EQ(before, r.Snap()) << SnapshotDiff(before, r.Snap());
}

TEST(CopyStepTest, ANewerInstalledFileIsNeverDowngraded) {
  struct Case {
    const char* what;
    std::string line_version;  // ",x" for field 10, "" for none
    std::string source_bytes;
  } cases[] = {
      {"field 10 older", ",1.0.0.0", PeFile(1, 0, 0, 0, "old")},
      {"source file older", "", PeFile(1, 0, 0, 0, "old")},
      // The line claims a newer version, the file itself is older: the copy refuses.
      {"claimed newer", ",3.0.0.0", PeFile(1, 0, 0, 0, "old")},
  };
  for (const Case& c : cases) {
    CopyRig r;
    fs::create_directories(r.target);
    const std::string installed = PeFile(2, 0, 0, 0, "new");
    WriteFile(r.target / "lib.dll", installed);
    r.Source("lib.dll", c.source_bytes);
    r.List("File1=1,,lib.dll,lib.dll,$(AppPath),,$(Shared),1/1/2030,90" + c.line_version + "\n");
    ASSERT_EQ(r.Install(), 0) << c.what << r.log.str();
    EXPECT_EQ(ReadFile(r.target / "lib.dll"), installed) << c.what;
    // Left in place, it still counts as installed, and counted once more.
    EXPECT_TRUE(Contains(r.Log(), "Install_SharedFile=" + r.Target("lib.dll"))) << c.what;
    EXPECT_EQ(r.steps.counted, std::vector<std::string>{r.Target("lib.dll") + " (existed)"})
        << c.what;
  }
}

TEST(CopyStepTest, AFileWithoutVersionOfTheSameDateIsNotCopied) {
  struct Case {
    int day;
    bool copied;
  } cases[] = {{5, false}, {6, false}, {4, true}};
  for (const Case& c : cases) {
    CopyRig r;
    fs::create_directories(r.target);
    WriteFile(r.target / "liesmich.txt", "alt");
    SetModified(r.target / "liesmich.txt", 2024, 3, c.day, 10);
    r.Source("liesmich.txt", "neu");
    r.List("File1=1,,liesmich.txt,liesmich.txt,,,,3/5/2024,3\n");
    r.Answer("Möchten Sie Setup abbrechen?", "Nein");
    r.Answer("Sind Sie sicher", "Ja");
    ASSERT_EQ(r.Install(), 0) << r.log.str();
    EXPECT_EQ(ReadFile(r.target / "liesmich.txt"), c.copied ? "neu" : "alt") << c.day;
    EXPECT_TRUE(Contains(r.Log(), "Install_PrivateFile=" + r.Target("liesmich.txt")));
  }
}

TEST(CopyStepTest, TheOverwriteWarningComesOnceAndNeverForSharedOrSystemFiles) {
  CopyRig r;
  fs::create_directories(r.target);
  const std::string sys = sysroot::SystemRoot::SystemDir().string();
  for (const char* name : {"a.txt", "b.txt", "s.dll"}) WriteFile(r.target / name, "alt");
  WriteFile(sys + "/k.sys", "alt");
  for (const char* name : {"a.txt", "b.txt", "s.dll", "k.sys"}) r.Source(name, "neu");
  // Shared and system files first: they do not ask.
  r.List(
      "File1=1,,s.dll,s.dll,$(AppPath),,$(Shared),1/1/2030,3\n"
      "File2=1,,k.sys,k.sys,$(WinSysPathSysFile),,,1/1/2030,3\n"
      "File3=1,,a.txt,a.txt,$(AppPath),,,1/1/2030,3\n"
      "File4=1,,b.txt,b.txt,$(AppPath),,,1/1/2030,3\n");
  r.Answer("Möchten Sie Setup abbrechen?", "Nein");
  r.Answer("Sind Sie sicher", "Nein");  // asks the first question again
  r.Answer("Möchten Sie Setup abbrechen?", "Nein");
  r.Answer("Sind Sie sicher", "Ja");
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_EQ(CountShown(r, "Möchten Sie Setup abbrechen?"), 2);
  EXPECT_EQ(r.shown().size(), 4u);
  for (const char* name : {"a.txt", "b.txt", "s.dll"}) EXPECT_EQ(ReadFile(r.target / name), "neu");
  EXPECT_EQ(ReadFile(sys + "/k.sys"), "neu");
}

TEST(CopyStepTest, SplitFilesAreJoinedInLineOrder) {
  CopyRig r;
  r.Source("teil1", "Anfang-", 0755);
  SetModified(r.source / "teil1", 2023, 7, 8);
  r.Source("teil2", "Mitte-");
  r.Source("teil3", "Ende");
  r.List(
      "File1=1,x,teil1,film.avi,$(AppPath)filme,,,1/1/2024,0,1.0\n"
      "File2=1,x,teil2,film.avi\n"
      "File3=1,,teil3,film.avi,$(AppPath)filme,,,1/1/2024,17,1.0\n"
      "File4=1,,teil1,einzeln,$(AppPath),,,1/1/2024,7,1.0\n");
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_EQ(ReadFile(r.target / "filme" / "film.avi"), "Anfang-Mitte-Ende");
  struct stat joined {
  }, first{};
  ASSERT_EQ(::stat((r.target / "filme" / "film.avi").c_str(), &joined), 0);
  ASSERT_EQ(::stat((r.source / "teil1").c_str(), &first), 0);
  EXPECT_EQ(joined.st_mode & 07777, 0755u);
  EXPECT_EQ(joined.st_mtim.tv_sec, first.st_mtim.tv_sec);
  EXPECT_EQ(ReadFile(r.target / "einzeln"), "Anfang-");
  EXPECT_FALSE(fs::exists(SplitFileJoiner::Path()));
  EXPECT_TRUE(Contains(r.Log(), "Install_PrivateFile=" + r.Target("filme/film.avi")));
  EXPECT_EQ(r.session->copy.byte_total, 24);  // the parts count once, with the last line
}

TEST(CopyStepTest, AShortLastPartInstallsTheJoinedFile) {
  CopyRig r;
  r.Source("p1", "eins-");
  r.Source("p2", "zwei-");
  r.Source("p3", "drei");
  r.List(
      "File1=1,x,p1,joined.bin,$(AppPath),,,1/1/2024,14,1.0\n"
      "File2=1,x,p2,joined.bin\n"
      "File3=1,,p3,joined.bin\n");
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_EQ(ReadFile(r.target / "joined.bin"), "eins-zwei-drei");
  EXPECT_TRUE(Contains(r.Log(), "Install_PrivateFile=" + r.Target("joined.bin")));
  EXPECT_EQ(r.session->copy.byte_total, 14);  // the first part's figures stand for the file
}

// Each failure of the join shows its own message with the system's reason; Ignore passes the
// file over, and a part that failed midway is cut off again.
TEST(SplitFileJoinerTest, EveryFailureSaysWhatAndWhy) {
  struct Case {
    const char* what;
    std::function<bool(CopyRig&, SplitFileJoiner&)> run;  // the joiner's answer
    std::function<std::string(CopyRig&)> message;         // lines joined with " | "
  };
  const Case cases[] = {
      {"the joined file cannot be made",
       [](CopyRig&, SplitFileJoiner& j) {
         fs::create_directories(fs::path(SplitFileJoiner::Path()) / "drin");
         return j.Open();
       },
       [](CopyRig&) {
         return "Kann Datei nicht erstellen: | " + SplitFileJoiner::Path() +
                " | Bitte stellen Sie sicher, daß das Ziellaufwerk nicht schreibgeschützt ist | " +
                std::strerror(EISDIR);
       }},
      {"a part is missing",
       [](CopyRig& r, SplitFileJoiner& j) {
         return j.Open() && j.Append((r.source / "fehlt").string());
       },
       [](CopyRig& r) {
         return std::string(std::strerror(ENOENT)) + " | Kann Datei nicht öffnen: | " +
                (r.source / "fehlt").string();
       }},
      {"the joined file went away",
       [](CopyRig& r, SplitFileJoiner& j) {
         r.Source("teil", "Teil");
         if (!j.Open()) return true;
         SplitFileJoiner::Remove();
         return j.Append((r.source / "teil").string());
       },
       [](CopyRig&) {
         return std::string(std::strerror(ENOENT)) + " | Kann Datei nicht öffnen: | " +
                SplitFileJoiner::Path();
       }},
      {"a part cannot be read",
       [](CopyRig& r, SplitFileJoiner& j) {
         fs::create_directories(r.source / "verzeichnis");
         return j.Open() && j.Append((r.source / "verzeichnis").string());
       },
       [](CopyRig& r) {
         return std::string(std::strerror(EISDIR)) +
                " | Kann aus Datei nicht lesen: " + (r.source / "verzeichnis").string();
       }},
      {"the disk is full",
       [](CopyRig& r, SplitFileJoiner& j) {
         r.Source("erster", "Anfang");
         r.Source("gross", std::string(3 * SplitFileJoiner::kBlockSize, 'g'));
         if (!j.Open() || !j.Append((r.source / "erster").string())) return true;
         struct rlimit old_limit {};
         ::getrlimit(RLIMIT_FSIZE, &old_limit);
         const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
         struct rlimit limit = old_limit;
         limit.rlim_cur = SplitFileJoiner::kBlockSize;  // the second block does not fit
         ::setrlimit(RLIMIT_FSIZE, &limit);
         const bool appended = j.Append((r.source / "gross").string());
         ::setrlimit(RLIMIT_FSIZE, &old_limit);
         std::signal(SIGXFSZ, old_handler);
         EXPECT_EQ(ReadFile(SplitFileJoiner::Path()), "Anfang");  // the failed part cut off
         return appended;
       },
       [](CopyRig&) {
         return std::string(std::strerror(EFBIG)) + " | Kann Datei nicht schreiben: | " +
                SplitFileJoiner::Path() +
                " | Bitte stellen Sie sicher, daß das Ziellaufwerk genügend freien Speicher hat";
       }},
  };
  for (const Case& c : cases) {
    CopyRig r;
    r.Answer("", "Ignorieren");
    SetupSession& s = r.Prepare();
    SplitFileJoiner joiner(s);
    EXPECT_FALSE(c.run(r, joiner)) << c.what;
    ASSERT_EQ(r.shown().size(), 1u) << c.what << "\n" << r.log.str();
    EXPECT_EQ(r.shown()[0], "Setup-Meldung: " + c.message(r)) << c.what;
    SplitFileJoiner::Remove();
  }
}

// Short of memory the block is halved while it stays above 4095 bytes; below that the file
// is passed over with its message.
TEST(SplitFileJoinerTest, ShortOfMemoryTheBlockIsHalved) {
  const std::string content(5 * SplitFileJoiner::kBlockSize + 17, 'x');
  constexpr size_t kWhole = SplitFileJoiner::kBlockSize;
  struct Case {
    const char* what;
    size_t largest;  // the largest block memory still holds
    std::vector<size_t> asked;
    bool joined;
  } const cases[] = {
      {"a whole block", kWhole, {kWhole}, true},
      {"half a block", kWhole / 2, {kWhole, kWhole / 2}, true},
      // The next half, 4032 bytes, would be below the smallest block.
      {"less than an eighth of a block",
       kWhole / 8 - 1,
       {kWhole, kWhole / 2, kWhole / 4, kWhole / 8},
       false},
  };
  for (const Case& c : cases) {
    CopyRig r;
    r.Answer("Nicht genügend Speicher", "OK");
    const std::string part = r.Source("teil", content).string();
    SetupSession& s = r.Prepare();
    std::vector<size_t> asked;
    SplitFileJoiner joiner(s, [&](size_t size) {
      asked.push_back(size);
      return size <= c.largest ? SplitFileJoiner::NewBlock(size) : nullptr;
    });
    ASSERT_TRUE(joiner.Open()) << c.what;
    EXPECT_EQ(joiner.Append(part), c.joined) << c.what;
    EXPECT_EQ(asked, c.asked) << c.what;
    EXPECT_TRUE(ReadFile(SplitFileJoiner::Path()) == (c.joined ? content : "")) << c.what;
    const std::vector<std::string> message = {
        "Setup-Meldung: Nicht genügend Speicher beim Kopieren der Datei"};
    EXPECT_EQ(r.shown(), c.joined ? std::vector<std::string>{} : message) << c.what;
    SplitFileJoiner::Remove();
  }
}

TEST(CopyStepTest, WildcardLinesTakeFilesAndDirectories) {
  CopyRig r;
  r.Source("doku/Handbuch.TX_", "h");
  r.Source("doku/b.txt", "b");
  r.Source("doku/.versteckt", "v");
  r.Source("doku/Bilder/c.txt", "c");
  r.Source("doku/Bilder/.d", "d");
  r.Source("anderes/e.txt", "e");
  r.List("File1=1,,doku/*,t,$(AppPath)doku\n");
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_EQ(ReadFile(r.target / "doku" / "handbuch.txt"), "h");
  EXPECT_EQ(ReadFile(r.target / "doku" / "b.txt"), "b");
  // File names are taken in lower case, directory names as they are.
  EXPECT_EQ(ReadFile(r.target / "doku" / "Bilder" / "c.txt"), "c");
  EXPECT_FALSE(fs::exists(r.target / "doku" / ".versteckt"));
  EXPECT_FALSE(fs::exists(r.target / "doku" / "Bilder" / ".d"));
  EXPECT_FALSE(fs::exists(r.target / "e.txt"));
  EXPECT_TRUE(Contains(r.Log(), "Install_CreateDir=" + r.Target("doku/Bilder") + "\r\n"));
}

// The Note names the path as it is: on this system another case names another file.
TEST(CopyStepTest, AMissingSourceIsReportedAndIgnoreLogsTheNote) {
  CopyRig r;
  r.Source("da.txt", "x");
  r.List(
      "File1=1,,Fehlt.TXT,fehlt.txt,,,,1/1/2024,1,1.0\n"
      "File2=1,,da.txt,da.txt,,,,1/1/2024,1,1.0\n");
  r.Answer("Kann Datei nicht öffnen:", "Ignorieren");
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  ASSERT_EQ(r.shown().size(), 1u);
  const std::string path = (r.source / "Fehlt.TXT").string();
  EXPECT_TRUE(Contains(r.shown()[0], "Kann Datei nicht öffnen: | " + path + " | No such file"))
      << r.shown()[0];
  EXPECT_TRUE(Contains(r.Log(), "Install_Note=" + path + " nicht gefunden\r\n"));
  EXPECT_EQ(ReadFile(r.target / "da.txt"), "x");
  EXPECT_EQ(r.session->copy.passed_over, 1);  // the run is not a full success
}

TEST(CopyStepTest, AMarkedChangedFileIsKept) {
  CopyRig r;
  fs::create_directories(r.target);
  WriteFile(r.target / "einstellung.ini", "meins");
  r.Source("einstellung.ini", "neu");
  r.List("File1=1,,Einstellung.ini,einstellung.ini,,,,1/1/2030,3,1.0\n");
  SetupSession& s = r.Prepare();
  s.form.changed_files.push_back({ToUpperAsciiForTest(r.Target("einstellung.ini")), true});
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_EQ(ReadFile(r.target / "einstellung.ini"), "meins");
  EXPECT_EQ(r.Log(),
            kSeeded + "Install_Note=Einstellung.ini: Aus alter Installation übernommen\r\n");
}

class CommandToolkit : public FakeToolkit {
 public:
  base::Result<void> RunAndWait(const std::string& command_line, int state) override {
    ran.push_back(command_line);
    states.push_back(state);
    if (command_line.find("fehlt") == std::string::npos) return {};
    return base::Fail("No such file or directory", ENOENT);
  }
  std::vector<int> states;
};

// A session like the rig's, on another toolkit.
std::unique_ptr<SetupSession> SessionOn(CopyRig& r, SetupToolkit& toolkit) {
  SetupSession& base = r.Prepare();
  auto s = std::make_unique<SetupSession>(base.prompter, toolkit, base.steps, base.registry);
  s->source_dir = base.source_dir;
  s->install_dir = base.install_dir;
  s->windows_dir = base.windows_dir;
  s->system_dir = base.system_dir;
  s->title = base.title;
  s->components = base.components;
  s->needed_kb = 1;
  return s;
}

int RunSteps(SetupSession& s, bool commands) {
  try {
    s.steps.CopyStep(s);
    s.steps.RegisterQueuedFiles(s);
    if (commands) s.steps.RunCommands(s);
    s.journal.Commit();
    return 0;
  } catch (const SetupEnd& end) {
    return end.exit_code;
  }
}

TEST(CopyStepTest, CommandsRunInOrderAndOnlyTheFirstOsIsReplaced) {
  CopyRig r;
  CommandToolkit toolkit;
  r.List(
      "Exe=setup$(OS).sh --os $(OS)\n"
      "Exe=fehlt\n"
      "Exe=ende\n");
  r.Answer("Das Programm kann nicht gestartet werden", "OK");
  auto s = SessionOn(r, toolkit);
  ASSERT_EQ(RunSteps(*s, true), 0) << r.log.str();
  const std::string dir = "'" + r.source.string() + "/'";
  EXPECT_EQ(toolkit.ran, (std::vector<std::string>{dir + "setupnt4.sh --os $(OS)", dir + "fehlt",
                                                   dir + "ende"}));
  EXPECT_EQ(toolkit.states, (std::vector<int>{1, 1, 1}));
  EXPECT_TRUE(s->command_queue.empty());
  ASSERT_EQ(r.shown().size(), 1u);
  EXPECT_TRUE(Contains(r.shown()[0], dir + "fehlt | No such file or directory")) << r.shown()[0];
  EXPECT_EQ(s->copy.passed_over, 1);
  EXPECT_TRUE(
      Contains(s->components[0].log, "Install_Note=" + dir + "fehlt konnte nicht gestartet werden"))
      << s->components[0].log;
}

TEST(CopyStepTest, AMaintenanceRunOfAMediumComponentInstallsOnlyItsWindowsFiles) {
  CopyRig r;
  r.Source("w.dll", "w");
  r.Source("p.txt", "p");
  r.List(
      "[Teil]\nCDSetup=true\n"
      "File1=1,,w.dll,w.dll,$(WinSysPath),,,1/1/2024,1,1.0\n"
      "File2=1,,p.txt,p.txt,$(AppPath),,,1/1/2024,1,1.0\n"
      "Exe=befehl\n");
  fs::create_directories(r.target);
  r.Prepare().mode = InstallMode::kModify;
  ASSERT_EQ(r.Run([](SetupSession& s) { s.steps.InstallComponent(s, 1); }), 0) << r.log.str();
  EXPECT_EQ(ReadFile(sysroot::SystemRoot::SystemDir() / "w.dll"), "w");
  EXPECT_FALSE(fs::exists(r.target / "p.txt"));
  EXPECT_TRUE(r.session->command_queue.empty());
}

TEST(CopyStepTest, RegistrationsRunInOrderWithTheirLogs) {
  CopyRig r;
  r.Source("lib.so", "l");
  r.Source("werte.reg", "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Kit]\n\"Wert\"=\"1\"\n");
  r.List(
      "File1=1,,lib.so,lib.so,,$(DLLSELFREGISTER),,1/1/2024,1,1.0\n"
      "File2=1,,werte.reg,werte.reg,,werte.reg,,1/1/2024,1,1.0\n");
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_TRUE(Contains(r.Log(), "Install_DllSelfRegister=" + r.Target("lib.so") + "\r\n"));
  EXPECT_EQ(r.registry.GetString(reg::Hive::kLocalMachine, "SOFTWARE\\Kit", "Wert"), "1");
  EXPECT_TRUE(r.session->copy.registration_queue.empty());
}

class FailingRegistration : public FakeToolkit {
 public:
  long SelfRegisterLibrary(const std::string&) override { return ++calls == 1 ? -1 : 0; }
  int calls = 0;
};

TEST(CopyStepTest, RegistrationFailuresOfferTheirChoices) {
  struct Case {
    const char* registration;
    const char* answer_text;
    const char* button;
    int code;
  } cases[] = {
      {"$(DLLSELFREGISTER)", "Fehler bei der Registrierung der Datei '", "Wiederholen", 0},
      {"$(DLLSELFREGISTER)", "Fehler bei der Registrierung der Datei '", "Abbrechen", kExitAborted},
      {"$(DLLSELFREGISTER)", "Fehler bei der Registrierung der Datei '", "Ignorieren", 0},
      {"fehlt.reg", "fehlt.reg' kann nicht registriert werden", "OK", kExitAborted},
      {"$(REMOTE)",
       "Remote-Komponente 'x.so'.  Diese Information sollte unter dem Schlüssel 'Remote1'", "OK",
       kExitAborted},
  };
  for (const Case& c : cases) {
    CopyRig r;
    FailingRegistration toolkit;
    r.Source("x.so", "x");
    r.List(std::string("File1=1,,x.so,x.so,,") + c.registration + ",,1/1/2024,1,1.0\n");
    r.Answer(c.answer_text, c.button);
    const RootSnapshot before = r.Snap();
    auto s = SessionOn(r, toolkit);
    const int code = RunSteps(*s, false);
    EXPECT_EQ(code, c.code) << c.registration << r.log.str();
    ASSERT_EQ(r.shown().size(), 1u) << r.log.str();
    if (code == kExitAborted) {
      EXPECT_EQ(before, r.Snap()) << SnapshotDiff(before, r.Snap());
    } else if (c.button == std::string("Ignorieren")) {
      // Passed over: no registration logged, its Note instead, and the run is incomplete.
      EXPECT_FALSE(Contains(s->components[0].log, "Install_DllSelfRegister="));
      EXPECT_TRUE(Contains(s->components[0].log,
                           "Install_Note=" + r.Target("x.so") + " konnte nicht registriert werden"))
          << s->components[0].log;
      EXPECT_EQ(s->copy.passed_over, 1);
    } else {
      EXPECT_TRUE(Contains(s->components[0].log, "Install_DllSelfRegister="));
    }
  }
}

// An environment variable set (or, with nullopt, unset) for the life of the object.
class EnvIn {
 public:
  EnvIn(const char* name, const std::optional<std::string>& value) : name_(name) {
    if (const char* old = std::getenv(name)) saved_ = old;
    if (value)
      setenv(name, value->c_str(), 1);
    else
      unsetenv(name);
  }
  ~EnvIn() {
    if (saved_)
      setenv(name_, saved_->c_str(), 1);
    else
      unsetenv(name_);
  }

 private:
  const char* name_;
  std::optional<std::string> saved_;
};

// XDG_DATA_HOME pointed into the test's root for the life of the object.
class DataHomeIn : public EnvIn {
 public:
  explicit DataHomeIn(const fs::path& dir) : EnvIn("XDG_DATA_HOME", dir.string()) {}
};

// A font is linked where fontconfig looks and a DAO file's directory is remembered in the
// registry; removing everything or an abort takes both away again, and a DAO path that was
// there before stays.
TEST(CopyStepTest, AFontLinkAndTheDaoPathGoWithTheInstallation) {
  const std::string dao_key = "SOFTWARE\\Microsoft\\Shared Tools\\DAO";
  struct Case {
    const char* what;
    bool abort;
    std::optional<std::string> dao_before;
  } const cases[] = {
      {"removed", false, std::nullopt},
      {"aborted", true, std::nullopt},
      {"removed, with a DAO path there before", false, ""},
      {"aborted, with a DAO path there before", true, ""},
  };
  for (const Case& c : cases) {
    CopyRig r;
    const fs::path data = r.root.path() / "xdg-data";
    fs::create_directories(data / "fonts");  // the user's font directory is there already
    DataHomeIn data_home(data);
    if (c.dao_before)
      r.registry.SetValue(reg::Hive::kLocalMachine, dao_key, "Path", reg::Value::Sz(*c.dao_before));
    r.Source("kit.ttf", "font");
    r.Source("dao.dll", "dao");
    r.List(
        "File1=1,,kit.ttf,kit.ttf,$(WinFontPath),$(FONT),,1/1/2024,4,1.0\n"
        "[Daten]\nFile1=1,,dao.dll,dao.dll,$(MSDAOPath),,,1/1/2024,3,1.0\n");
    r.Answer("Bitte führen Sie Setup erneut aus", "OK");
    const RootSnapshot before = r.Snap();
    const fs::path font = sysroot::SystemRoot::FontsDir() / "kit.ttf";
    const fs::path dao = r.root.path() / "Common Files" / "Microsoft Shared" / "DAO" / "dao.dll";
    const int code = r.Run([&](SetupSession& s) {
      s.steps.CopyStep(s);
      s.steps.RegisterQueuedFiles(s);
      EXPECT_EQ(ReadFile(font), "font") << c.what;
      EXPECT_EQ(fs::read_symlink(data / "fonts" / "kit.ttf"), font) << c.what;
      EXPECT_EQ(ReadFile(dao), "dao") << c.what;
      EXPECT_EQ(r.registry.GetString(reg::Hive::kLocalMachine, dao_key, "Path"),
                dao.parent_path().string() + "/DAO3032.DLL")
          << c.what;
      // Logged with the component that needs it (a maintenance run keeps the base's log).
      EXPECT_EQ(Contains(s.components[1].log,
                         "Install_RegValue=HKEY_LOCAL_MACHINE\\" + dao_key + "\\Path\r\n"),
                !c.dao_before)
          << c.what << "\n"
          << s.components[1].log;
      if (c.abort) s.AbortSetup();
    });
    if (c.abort) {
      EXPECT_EQ(code, kExitAborted) << c.what << "\n" << r.log.str();
    } else {
      ASSERT_EQ(code, 0) << c.what << "\n" << r.log.str();
      for (int i = r.session->ComponentCount(); i >= 0; --i)
        ComponentRemoval(*r.session).RemoveComponent(i, kUndoAll);
      // Kept on purpose: the remembered directory.
      EXPECT_TRUE(r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software\\Ostrevo"));
      if (r.registry.SubKeys(reg::Hive::kCurrentUser, "Software").empty())
        r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software");
    }
    RootSnapshot after = r.Snap();
    if (c.dao_before && !c.abort) {
      // There before, so it is not this installation's to take away.
      EXPECT_EQ(r.registry.GetString(reg::Hive::kLocalMachine, dao_key, "Path"),
                dao.parent_path().string() + "/DAO3032.DLL");
      r.registry.SetValue(reg::Hive::kLocalMachine, dao_key, "Path", reg::Value::Sz(*c.dao_before));
      after = r.Snap();
    }
    EXPECT_EQ(before, after) << c.what << "\n" << SnapshotDiff(before, after);
  }
}

// An account without ~/.local gets every level of the font directory made (and taken away
// again on abort); a level that cannot be made is reported, and Ignore passes the font over.
TEST(CopyStepTest, AFontMakesEveryLevelOfItsFolderOrIsPassedOver) {
  struct Case {
    const char* what;
    bool local_is_a_file;
  } const cases[] = {{"no ~/.local", false}, {"~/.local is a file", true}};
  for (const Case& c : cases) {
    CopyRig r;
    const fs::path home = r.root.path() / "home";
    fs::create_directories(home);
    if (c.local_is_a_file) WriteFile(home / ".local", "");
    EnvIn data_home("XDG_DATA_HOME", std::nullopt);
    EnvIn home_in("HOME", home.string());
    r.Source("kit.ttf", "font");
    r.List("File1=1,,kit.ttf,kit.ttf,$(WinFontPath),$(FONT),,1/1/2024,4,1.0\n");
    r.Answer("Fehler bei der Registrierung der Datei", "Ignorieren");
    const RootSnapshot before = r.Snap();
    const fs::path font = sysroot::SystemRoot::FontsDir() / "kit.ttf";
    const fs::path link = home / ".local" / "share" / "fonts" / "kit.ttf";
    EXPECT_EQ(r.Run([&](SetupSession& s) {
      s.steps.CopyStep(s);
      s.steps.RegisterQueuedFiles(s);
      if (c.local_is_a_file) {
        EXPECT_EQ(r.session->copy.passed_over, 1) << c.what;
        EXPECT_TRUE(Contains(
            r.Log(), "Install_Note=" + font.string() + " konnte nicht registriert werden\r\n"))
            << c.what << "\n"
            << r.Log();
        ASSERT_EQ(r.shown().size(), 1u) << c.what;
        EXPECT_TRUE(Contains(r.shown()[0], std::strerror(ENOTDIR))) << r.shown()[0];
      } else {
        EXPECT_EQ(r.session->copy.passed_over, 0) << c.what << "\n" << r.log.str();
        EXPECT_EQ(fs::read_symlink(link), font) << c.what;
      }
      s.AbortSetup();
    }),
              kExitAborted)
        << c.what;
    EXPECT_EQ(before, r.Snap()) << c.what << "\n" << SnapshotDiff(before, r.Snap());
  }
}

TEST(PathLabelTest, ShortensTheDirectoryFirstThenTheName) {
  auto fits = [](size_t width) {
    return [width](const std::string& text) { return text.size() <= width; };
  };
  EXPECT_EQ(ShortenPathForLabel("Quell-File: ", "/a/b/c.txt", fits(20)),
            "Quell-File: \n/a/b/c.txt");
  EXPECT_EQ(ShortenPathForLabel("Ziel-File: ", "/lang/verzeichnis/c.txt", fits(16)),
            "Ziel-File: \n/lang/v.../c.txt");
  EXPECT_EQ(ShortenPathForLabel("Ziel-File: ", "/x/einsehrlangername.txt", fits(10)),
            "Ziel-File: \neinsehr...");
  EXPECT_EQ(ShortenPathForLabel("Ziel-File: ", "/ab", fits(0)), "Ziel-File: \n/ab");
}

}  // namespace
}  // namespace kestrin_test

namespace kestrin_test {
namespace {

TEST(CopyStepTest, ASourceOnAnotherDiskIsAskedFor) {
  struct Case {
    int kind;
    const char* prompt;  // empty: no prompt, the missing file is reported at once
  } cases[] = {
      {kDriveRemovable, "Bitte legen Sie die folgende Diskette ein: | 'Diskette 2' in Laufwerk "},
      {kDriveUnknown, "Bitte legen Sie die folgende Diskette ein: | 'Diskette 2' in Laufwerk "},
      {kDriveRemote, "Bitte überprüfen Sie die Verbindung zum Laufwerk "},
      {kDriveCdRom, "Bitte legen Sie die folgende CD-ROM ein: | 'CD-ROM 2' in Laufwerk "},
      {kDriveFixed, ""},
  };
  for (const Case& c : cases) {
    CopyRig r;
    r.Source("a.txt", "a");
    r.List(
        "File1=1,,a.txt,a.txt,,,,1/1/2024,1,1.0\n"
        "File2=2,,b.txt,b.txt,,,,1/1/2024,1,1.0\n");
    r.Answer("Bitte", "Abbrechen");
    r.Answer("Kann Datei nicht öffnen:", "Ignorieren");
    const RootSnapshot before = r.Snap();
    r.Prepare().copy.drive_kind = [&](const std::string& dir) {
      EXPECT_EQ(dir, r.source.string() + "/");
      return c.kind;
    };
    const int code = r.Install();
    ASSERT_EQ(r.shown().size(), 1u) << r.log.str();
    if (*c.prompt) {
      EXPECT_EQ(code, kExitAborted);
      EXPECT_TRUE(Contains(r.shown()[0], c.prompt)) << r.shown()[0];
      EXPECT_EQ(before, r.Snap()) << SnapshotDiff(before, r.Snap());
    } else {
      EXPECT_EQ(code, 0);
      EXPECT_TRUE(Contains(r.shown()[0], "Kann Datei nicht öffnen:")) << r.shown()[0];
    }
  }
}

TEST(CopyStepTest, PassingACopyErrorOverIsAskedOncePerRun) {
  CopyRig r;
  fs::create_directories(r.target);
  for (const char* name : {"a.dll", "b.dll", "c.dll"}) {
    r.Source(name, "neu");
    WriteFile(r.target / name, "alt");
    ::chmod((r.target / name).c_str(), 0444);
  }
  r.List(
      "File1=1,,a.dll,a.dll,,,$(Shared),1/1/2030,3,1.0\n"
      "File2=1,,b.dll,b.dll,,,$(Shared),1/1/2030,3,1.0\n"
      "File3=1,,c.dll,c.dll,,,$(Shared),1/1/2030,3,1.0\n");
  r.Answer("Möchten Sie diesen Fehler übergehen?", "Nein");  // a.dll is tried again
  r.Answer("Zieldatei ist schreibgeschützt", "Ignorieren", true);
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_EQ(CountShown(r, "Möchten Sie diesen Fehler übergehen?"), 1);
  // a twice and the question about it, b and c once each.
  EXPECT_EQ(CountShown(r, "Zieldatei ist schreibgeschützt"), 5);
  for (const char* name : {"a.dll", "b.dll", "c.dll"}) {
    EXPECT_EQ(ReadFile(r.target / name), "alt");
    EXPECT_TRUE(
        Contains(r.Log(), "Install_Note=" + r.Target(name) + " konnte nicht erstellt werden\r\n"));
  }
  EXPECT_EQ(r.session->copy.passed_over, 3);
  EXPECT_TRUE(r.steps.counted.empty());  // nothing installed, nothing counted
}

// An ELF program and a script with its run bit both register themselves; a file the system
// cannot start is reported, and Ignore passes it over.
TEST(CopyStepTest, AProgramRegistersItselfWithRegserver) {
  CopyRig r;
  r.Source("mein skript", "#!/bin/sh\n", 0755);
  r.Source("keins", "daten", 0755);
  WriteFile(r.source / "mein programm", ReadFile("/bin/true"));
  ::chmod((r.source / "mein programm").c_str(), 0755);
  r.List(
      "File1=1,,mein skript,mein skript,,$(EXESELFREGISTER),,1/1/2024,10,1.0\n"
      "File2=1,,mein programm,mein programm,,$(EXESELFREGISTER),,1/1/2024,10,1.0\n"
      "File3=1,,keins,keins,,$(EXESELFREGISTER),,1/1/2024,5,1.0\n");
  r.Answer("Fehler bei der Registrierung der Datei", "Ignorieren");
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  const std::vector<std::string> ran = {"\"" + r.Target("mein skript") + "\" /REGSERVER",
                                        "\"" + r.Target("mein programm") + "\" /REGSERVER"};
  EXPECT_EQ(r.toolkit.ran, ran);
  for (const char* name : {"mein skript", "mein programm"})
    EXPECT_TRUE(Contains(r.Log(), "Install_ExeSelfRegister=" + r.Target(name) + "\r\n")) << name;
  EXPECT_EQ(r.shown(),
            std::vector<std::string>{"Kit: Fehler bei der Registrierung der Datei '" +
                                     r.Target("keins") + "' | keine ausführbare Programmdatei"});
  EXPECT_TRUE(
      Contains(r.Log(), "Install_Note=" + r.Target("keins") + " konnte nicht registriert werden"));
  EXPECT_FALSE(Contains(r.Log(), "Install_ExeSelfRegister=" + r.Target("keins")));
  EXPECT_EQ(r.session->copy.passed_over, 1);
}

TEST(CopyStepTest, ARunThatInstallsNothingLeavesTheRegistryAlone) {
  Rig r;
  r.SourceList(
      "[Setup]\nTitle=Kit\nDefaultDir=$(ProgramFiles)\\Kit\n"
      "File1=1,,a,a,$(CommonFiles),,,1/1/2024,1,1.0\n");
  r.Answer("Setup wirklich abbrechen?", "Ja");
  const RootSnapshot before = SnapshotRoot(r.root.path(), r.registry);
  ASSERT_EQ(r.Start(r.source.string()), -1) << r.log.str();
  EXPECT_EQ(r.Do([](SetupWizard& w) { return w.OnCancel(); }), kExitAborted);
  const RootSnapshot after = SnapshotRoot(r.root.path(), r.registry);
  EXPECT_EQ(before, after) << SnapshotDiff(before, after);
  CopyRig c;
  c.List("File1=1,,a,a,$(CommonFiles),,,1/1/2024,1,1.0\n");
  c.Source("a", "a");
  ASSERT_EQ(c.Install(), 0) << c.log.str();
  EXPECT_EQ(c.registry.GetString(reg::Hive::kLocalMachine,
                                 "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "CommonFilesDir"),
            (c.root.path() / "Common Files").string());
  EXPECT_EQ(ReadFile(c.root.path() / "Common Files" / "a"), "a");
}

TEST(CopyStepTest, TheProgressBarMovesWithTheBytes) {
  CopyRig r;
  r.Source("a", std::string(1024, 'a'));
  r.Source("b", std::string(3072, 'b'));
  r.Source("gross", std::string(4 << 16, 'g'));  // four blocks
  r.List(
      "File1=1,,a,a,,,,1/1/2024,1024,1.0\n"
      "File2=1,,b,b,,,,1/1/2024,3072,1.0\n"
      "File3=1,,gross,gross,,,,1/1/2024,262144,1.0\n");
  SetupSession& s = r.Prepare();
  s.needed_kb = 1024;  // 1 MiB
  std::vector<double> shown;
  s.refresh = [&] {
    if (shown.empty() || shown.back() != s.form.progress) shown.push_back(s.form.progress);
  };
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  const double kib = 1.0 / 1024;
  // Whole files move it by their size; the large one moves it block by block, too.
  EXPECT_EQ(shown, (std::vector<double>{0.0, 1 * kib, 4 * kib, 68 * kib, 132 * kib, 196 * kib,
                                        260 * kib}));
}

}  // namespace
}  // namespace kestrin_test
