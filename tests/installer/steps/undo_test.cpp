#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>

#include "installer/copy_rig.h"
#include "installer/kestrin_process.h"
#include "steps/run_journal.h"
#include "steps/split_file_joiner.h"

namespace kestrin_test {
namespace {

// A machine with an earlier installation's traces, and a list that overwrites some of them:
// a private file (with the overwrite warning), a shared file in the system directory, files
// in new nested directories, a library to register, and a fifth line the case chooses.
struct Machine {
  explicit Machine(CopyRig& r) {
    fs::create_directories(r.target / "alt");
    WriteFile(r.target / "alt.txt", "alter Inhalt");
    ::chmod((r.target / "alt.txt").c_str(), 0640);
    SetModified(r.target / "alt.txt", 2001, 2, 3);
    WriteFile(sysroot::SystemRoot::SystemDir() / "gemein.dll", "alte Bibliothek");
    r.Source("eins.txt", "eins");
    r.Source("alt.txt", "neuer Inhalt");
    r.Source("gemein.dll", "neue Bibliothek");
    r.Source("unter/zwei.txt", "zwei");
    r.Source("lib.so", "lib");
    // A registry script that changes a value of the earlier installation and adds keys.
    r.registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\Alt", "Wert", reg::Value::Sz("alt"));
    r.Source("werte.reg",
             "REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\SOFTWARE\\Alt]\n\"Wert\"=\"neu\"\n\n"
             "[HKEY_LOCAL_MACHINE\\SOFTWARE\\Neu\\Tief]\n\"X\"=dword:00000001\n\n"
             "[HKEY_CURRENT_USER\\Software\\Leer]\n");
  }
  static std::string Lines(const std::string& fifth) {
    return "File1=1,,eins.txt,eins.txt,$(AppPath),,,1/1/2030,4,1.0\n"
           "File2=1,,alt.txt,alt.txt,$(AppPath),,,1/1/2030,12,1.0\n"
           "File3=1,,gemein.dll,gemein.dll,$(WinSysPath),,$(Shared),1/1/2030,15,1.0\n"
           "File4=1,,unter/zwei.txt,zwei.txt,$(AppPath)unter/tief,,,1/1/2030,4,1.0\n"
           "File45=1,,werte.reg,werte.reg,,werte.reg,,1/1/2030,90,1.0\n" +
           fifth + "File6=1,,lib.so,lib.so,$(AppPath),$(DLLSELFREGISTER),,1/1/2030,3,1.0\n";
  }
};

void AnswerOverwrite(CopyRig& r) {
  r.Answer("Möchten Sie Setup abbrechen?", "Nein");
  r.Answer("Sind Sie sicher", "Ja");
}

TEST(UndoTest, EveryAbortLeavesTheMachineAsItWas) {
  struct Case {
    const char* what;
    std::string fifth;  // the fifth file line
    std::function<void(CopyRig&)> arrange;
    std::vector<std::pair<std::string, std::string>> answers;
    int code;
    std::string message;  // a message the run must have shown
  };
  const Case cases[] = {
      {"abort at the overwrite warning",
       "",
       {},
       {{"Möchten Sie Setup abbrechen?", "Ja"}, {"Bitte führen Sie Setup erneut aus", "OK"}},
       kExitAborted,
       "Bitte führen Sie Setup erneut aus"},
      {"abort at a missing source",
       "File5=1,,fehlt.txt,fehlt.txt,,,,1/1/2030,1,1.0\n",
       {},
       {{"Kann Datei nicht öffnen:", "Abbrechen"}},
       kExitAborted,
       "No such file or directory"},
      {"abort at a read-only destination",
       "File5=1,,nur.txt,nur.txt,,,$(Shared),1/1/2030,3,1.0\n",
       [](CopyRig& r) {
         r.Source("nur.txt", "neu");
         WriteFile(r.target / "nur.txt", "geschützt");
         ::chmod((r.target / "nur.txt").c_str(), 0444);
       },
       {{"Zieldatei ist schreibgeschützt", "Abbrechen"}},
       kExitAborted,
       "nur.txt | Zieldatei ist schreibgeschützt"},
      {"abort on a full disk",
       "File5=1,,gross.bin,gross.bin,,,,1/1/2030,2097152,1.0\n",
       [](CopyRig& r) { r.Source("gross.bin", std::string(2 << 20, 'g')); },
       {{"Nicht genügend Speicher im Ziellaufwerk", "Abbrechen"}},
       kExitAborted,
       "File too large"},
      {"abort at a directory that cannot be made",
       "File5=1,,eins.txt,x.txt,$(AppPath)alt.txt/unter,,,1/1/2030,4,1.0\n",
       {},
       {{"Kann Verzeichnis nicht erstellen:", "Abbrechen"}},
       kExitAborted,
       "File exists"},
      {"an unanswered message of an answer file",
       "File5=1,,fehlt.txt,fehlt.txt,,,,1/1/2030,1,1.0\n",
       {},
       {},
       kExitScript,
       ""},
      {"passing a copy error over, then an abort at registration",
       "File5=1,,fehlt.txt,fehlt.txt,,,,1/1/2030,1,1.0\n",
       {},
       {{"Kann Datei nicht öffnen:", "Ignorieren"}, {"Fehler bei der Registrierung", "Abbrechen"}},
       kExitAborted,
       "Fehler bei der Registrierung der Datei '"},
  };
  class FailingLibrary : public FakeToolkit {
   public:
    long SelfRegisterLibrary(const std::string&) override { return -1; }
  };
  for (const Case& c : cases) {
    CopyRig r;
    Machine machine(r);
    if (c.arrange) c.arrange(r);
    r.List(Machine::Lines(c.fifth));
    for (const auto& [text, button] : c.answers) r.Answer(text, button);
    AnswerOverwrite(r);
    const RootSnapshot before = r.Snap();

    FailingLibrary toolkit;
    SetupSession& base = r.Prepare();
    SetupSession s(base.prompter, toolkit, base.steps, base.registry);
    s.source_dir = base.source_dir;
    s.install_dir = base.install_dir;
    s.windows_dir = base.windows_dir;
    s.system_dir = base.system_dir;
    s.title = base.title;
    s.components = base.components;
    s.needed_kb = 1;

    struct rlimit old_limit {};
    ::getrlimit(RLIMIT_FSIZE, &old_limit);
    const auto old_handler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limit = old_limit;
    limit.rlim_cur = 1 << 20;  // the full disk: no file beyond 1 MiB
    ::setrlimit(RLIMIT_FSIZE, &limit);
    int code = 0;
    try {
      s.steps.CopyStep(s);
      s.steps.RegisterQueuedFiles(s);
      s.journal.Commit();
    } catch (const SetupEnd& end) {
      code = end.exit_code;
    } catch (const ScriptError&) {
      UndoAfterScriptError(s, r.log);
      code = kExitScript;
    }
    ::setrlimit(RLIMIT_FSIZE, &old_limit);
    std::signal(SIGXFSZ, old_handler);

    EXPECT_EQ(code, c.code) << c.what << "\n" << r.log.str();
    if (!c.message.empty()) {
      EXPECT_TRUE(r.log.str().find(c.message) != std::string::npos) << c.what << "\n"
                                                                    << r.log.str();
    }
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(before, after) << c.what << "\n" << SnapshotDiff(before, after);
  }
}

TEST(UndoTest, ARunThatEndsWellDropsItsJournalAndKeptFiles) {
  CopyRig r;
  Machine machine(r);
  r.List(Machine::Lines(""));
  AnswerOverwrite(r);
  ASSERT_EQ(r.Install(), 0) << r.log.str();
  EXPECT_EQ(ReadFile(r.target / "alt.txt"), "neuer Inhalt");
  EXPECT_FALSE(fs::exists(r.target / RunJournal::kFileName));
  for (const auto& e : fs::directory_iterator(r.root.path()))
    EXPECT_EQ(e.path().filename().string().rfind("~kestrin-", 0), std::string::npos) << e.path();
  EXPECT_EQ(ReadFile(sysroot::SystemRoot::SystemDir() / "gemein.dll"), "neue Bibliothek");
  EXPECT_EQ(r.registry.GetString(reg::Hive::kLocalMachine, "SOFTWARE\\Alt", "Wert"), "neu");
  EXPECT_EQ(r.registry.GetDword(reg::Hive::kLocalMachine, CopySteps::kCounts,
                                (sysroot::SystemRoot::SystemDir() / "gemein.dll").string()),
            2u);
}

TEST(JournalTest, ARunningRunsJournalIsNoLeftover) {
  kit_test::TempSystemRoot root;
  const std::string dir = root.path().string();
  {
    RunJournal running;
    const base::Result<void> begun = running.Begin(dir);
    ASSERT_TRUE(begun) << base::MessageOf(begun);
    EXPECT_FALSE(RunJournal::Leftover(dir));
    RunJournal second;
    const base::Result<void> refused = second.Begin(dir);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().message, "Setup läuft bereits für dieses Verzeichnis");
  }
  EXPECT_TRUE(RunJournal::Leftover(dir));  // its run ended without a commit
}

TEST(JournalTest, RollBackPutsRemovalsHivesAndKeptDirectoriesBack) {
  kit_test::TempSystemRoot root;
  reg::Registry registry;
  const fs::path dir = root.path() / "inst";
  const fs::path menu = root.path() / "menu";
  fs::create_directories(dir / "leer");
  ::chmod((dir / "leer").c_str(), 0750);
  fs::create_directories(menu / "Kit");
  WriteFile(dir / "datei", "Inhalt");
  SetModified(dir / "datei", 2001, 2, 3);
  WriteFile(menu / "Kit" / "a.desktop", "alt");
  registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\A", "W", reg::Value::Sz("alt"));
  const RootSnapshot before = SnapshotRoot(root.path(), registry, {});
  for (const bool commit : {false, true}) {
    SCOPED_TRACE(commit ? "commit" : "roll back");
    RunJournal journal;
    const base::Result<void> begun = journal.Begin(dir.string());
    ASSERT_TRUE(begun) << base::MessageOf(begun);
    journal.KeepMachineState(registry, {menu.string(), (root.path() / "neu").string()});
    journal.RemoveFile((dir / "datei").string());
    journal.RemoveDir((dir / "leer").string());
    journal.RemoveDir(dir.string());  // the journal's own: only after a commit
    EXPECT_TRUE(fs::exists(dir));
    // Changes the journal sees only as a whole: a hive rewritten, a folder's files written in
    // place, made and removed, a kept folder made.
    registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\A", "W", reg::Value::Sz("neu"));
    registry.SetValue(reg::Hive::kCurrentUser, "SOFTWARE\\B", "W", reg::Value::Dword(1));
    std::ofstream(menu / "Kit" / "a.desktop", std::ios::trunc) << "überschrieben";
    WriteFile(menu / "Kit" / "b.desktop", "neu");
    fs::create_directories(root.path() / "neu" / "x");
    // A hive writer's temporary file, left by a kill before its rename.
    WriteFile(registry.HiveFile(reg::Hive::kLocalMachine).string() + ".a1B2c3", "halb");
    EXPECT_FALSE(fs::exists(dir / "datei"));
    EXPECT_FALSE(fs::exists(dir / "leer"));
    if (commit) {
      journal.Commit();
      EXPECT_FALSE(fs::exists(dir));
      for (const auto& e : fs::directory_iterator(root.path()))
        EXPECT_NE(e.path().filename().string().rfind("~kestrin-", 0), 0u) << e.path();
    } else {
      journal.RollBack(registry);
      const RootSnapshot after = SnapshotRoot(root.path(), registry, {});
      EXPECT_EQ(before, after) << SnapshotDiff(before, after);
      EXPECT_FALSE(fs::exists(registry.HiveFile(reg::Hive::kLocalMachine).string() + ".a1B2c3"));
    }
  }
}

TEST(JournalTest, ReadsWhatItWritesAndSkipsATornLine) {
  const std::vector<std::string> fields = {"log", "2", "Note", "a\tb\nc%d\r"};
  const std::string text = JournalLine(fields) + JournalLine({"dir", "/x"}) + "new\t/hal";
  const auto records = ParseJournal(text);
  ASSERT_EQ(records.size(), 2u);
  EXPECT_EQ(records[0], fields);
  EXPECT_EQ(records[1], (std::vector<std::string>{"dir", "/x"}));
  EXPECT_TRUE(ParseJournal("").empty());
  EXPECT_EQ(ParseJournal("%zz%2\n")[0][0], "%zz%2");
}

// The real kestrin on the rig's source.
class KilledRun : public KestrinProcess {
 public:
  explicit KilledRun(CopyRig& r) : r_(r) {}
  pid_t Start(const std::string& answers) {
    return KestrinProcess::Start(answers, r_.source.string());
  }

 private:
  CopyRig& r_;
};

TEST(UndoTest, TheNextStartUndoesARunKilledMidCopy) {
  struct Point {
    const char* what;
    std::string lines;  // after the machine's first four lines
    // What the test waits for before the kill (the run is then blocked at that point).
    std::function<bool(CopyRig&, const std::string& journal, const std::string& marker)> ready;
  };
  const Point points[] = {
      {"at the first file", "File0=1,,block,block,$(AppPath),,,1/1/2030,0,1.0\n",
       [](CopyRig&, const std::string& j, const std::string&) {
         return j.find("value\tHKCU") != std::string::npos;
       }},
      {"after overwriting", "File5=1,,block,block,$(AppPath)unter,,,1/1/2030,0,1.0\n",
       [](CopyRig& r, const std::string& j, const std::string&) {
         return j.find("PrivateFile\t" + r.Target("unter/tief/zwei.txt")) != std::string::npos;
       }},
      {"while joining a split file",
       "File5=1,x,eins.txt,film.avi,$(AppPath),,,1/1/2030,0,1.0\n"
       "File6=1,x,block,film.avi\n"
       "File7=1,,eins.txt,film.avi,$(AppPath),,,1/1/2030,8,1.0\n",
       [](CopyRig& r, const std::string&, const std::string&) {
         std::error_code ec;
         return fs::file_size(r.root.path() / "tmp" / SplitFileJoiner::kJoinedName, ec) == 4;
       }},
      {"while a command runs", "Exe=warte.sh\n",
       [](CopyRig&, const std::string&, const std::string& marker) { return fs::exists(marker); }},
  };
  for (const Point& p : points) {
    CopyRig r;
    Machine machine(r);
    KilledRun run(r);
    ASSERT_EQ(::mkfifo((r.source / "block").c_str(), 0644), 0);
    r.Source("warte.sh", "#!/bin/sh\ntouch '" + run.Marker() + "'\nexec sleep 60\n", 0755);
    std::string lines = Machine::Lines("");
    // The point's lines stand before File6 (the library), or first.
    if (p.lines.rfind("File0", 0) == 0)
      lines = p.lines + lines;
    else
      lines.insert(lines.find("File6"), p.lines);
    WriteFile(r.source / "setup.lst",
              "[Setup]\nTitle=Kit\nDefaultDir=" + r.target.string() + "\n" + lines);
    const RootSnapshot before = r.Snap();

    const pid_t pid = run.Start(
        "next\nanswer Möchten Sie Setup abbrechen? => Nein\nanswer Sind Sie sicher => Ja\n"
        "always Fehler bei der Registrierung => Ignorieren\nexpect-page Picture_Fertig\nnext\n");
    ASSERT_GT(pid, 0);
    const std::string journal = (r.target / RunJournal::kFileName).string();
    const bool ready = WaitFor([&] { return p.ready(r, ReadFile(journal), run.Marker()); });
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, SIGKILL);
    EXPECT_EQ(run.Wait(pid), 128 + SIGKILL) << p.what << run.Output();
    ASSERT_TRUE(ready) << p.what << "\n" << run.Output();
    EXPECT_TRUE(fs::exists(journal)) << p.what;
    EXPECT_NE(before, r.Snap()) << p.what;

    const pid_t again =
        run.Start("answer unterbrochen => OK\ncancel\nanswer Setup wirklich abbrechen? => Ja\n");
    EXPECT_EQ(run.Wait(again), kExitAborted) << p.what << "\n" << run.Output();
    EXPECT_TRUE(run.Output().find("message [Kit] Setup wurde in " + r.target.string() +
                                  " unterbrochen") != std::string::npos)
        << run.Output();
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(before, after) << p.what << "\n" << SnapshotDiff(before, after);
  }
}

TEST(UndoTest, SigintAndSigtermDuringTheCopyUndoTheRun) {
  struct Case {
    int signal;
    const char* lines;  // after the machine's lines
    bool fifo;          // the run waits at a source that is a pipe, else in a command
  } cases[] = {
      {SIGTERM, "Exe=warte.sh\n", false},
      {SIGINT, "Exe=warte.sh\n", false},
      {SIGINT, "File9=1,,block,block,$(AppPath),,,1/1/2030,0,1.0\n", true},
  };
  for (const Case& c : cases) {
    CopyRig r;
    Machine machine(r);
    KilledRun run(r);
    ASSERT_EQ(::mkfifo((r.source / "block").c_str(), 0644), 0);
    r.Source("warte.sh", "#!/bin/sh\ntouch '" + run.Marker() + "'\nexec sleep 60\n", 0755);
    WriteFile(r.source / "setup.lst", "[Setup]\nTitle=Kit\nDefaultDir=" + r.target.string() + "\n" +
                                          Machine::Lines("") + c.lines);
    const RootSnapshot before = r.Snap();
    const pid_t pid = run.Start(
        "next\nanswer Möchten Sie Setup abbrechen? => Nein\nanswer Sind Sie sicher => Ja\n"
        "always Fehler bei der Registrierung => Ignorieren\nexpect-page Picture_Fertig\nnext\n");
    const std::string journal = (r.target / RunJournal::kFileName).string();
    const std::string last = "PrivateFile\t" + r.Target("lib.so");
    ASSERT_TRUE(WaitFor([&] {
      return c.fifo ? ReadFile(journal).find(last) != std::string::npos : fs::exists(run.Marker());
    })) << run.Output();
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    ::kill(pid, c.signal);
    EXPECT_EQ(run.Wait(pid), kExitAborted) << c.signal << run.Output();
    const RootSnapshot after = r.Snap();
    EXPECT_EQ(before, after) << c.signal << "\n" << SnapshotDiff(before, after);
  }
}

TEST(UndoTest, AFinishedRunThatPassedFilesOverSaysSo) {
  CopyRig r;
  KilledRun run(r);
  r.Source("da.txt", "da");
  WriteFile(r.source / "setup.lst", "[Setup]\nTitle=Kit\nDefaultDir=" + r.target.string() +
                                        "\nFile1=1,,fehlt.txt,fehlt.txt,,,,1/1/2030,1,1.0\n"
                                        "File2=1,,da.txt,da.txt,,,,1/1/2030,2,1.0\n");
  const pid_t pid = run.Start(
      "next\nanswer Kann Datei nicht öffnen => Ignorieren\nexpect-page Picture_Fertig\nnext\n");
  EXPECT_EQ(run.Wait(pid), kExitIncomplete) << run.Output();
  EXPECT_EQ(ReadFile(r.target / "da.txt"), "da");
  EXPECT_NE(ReadFile(r.target / "setup.lst")
                .find("Install_Note=" + r.source.string() + "/fehlt.txt nicht gefunden"),
            std::string::npos);
}

}  // namespace
}  // namespace kestrin_test
