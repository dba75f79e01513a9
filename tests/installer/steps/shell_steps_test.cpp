// Shortcuts, the uninstall entry, shared-file counts and the remembered directory, made by the
// real steps in a private system root.
#include <gtest/gtest.h>

#include <thread>

#include "installer/steps_rig.h"
#include "installer/tree_snapshot.h"
#include "steps/key_pruning.h"
#include "steps/program_folder.h"
#include "steps/shared_count.h"
#include "steps/uninstall_entry.h"
#include "toolkit/desktop_menu.h"

namespace kestrin_test {
namespace {

constexpr char kKitKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";

// A kit whose two shared libraries reach the system directory by `syspath`.
std::string KitList(const std::string& default_dir, const std::string& syspath) {
  return "[Setup]\nTitle=Kit\nDefaultDir=" + default_dir +
         "\nFile1=1,,kestrin.bin,kestrin,$(AppPath),,,1/2/2020,10\n"
         "File2=1,,pre.dll,pre.dll," +
         syspath +
         ",,$(Shared),1/2/2020,10\n"
         "File3=1,,new.dll,new.dll," +
         syspath +
         ",,$(Shared),1/2/2020,10\n"
         "Icon=kestrin,-x,Kit starten\n";
}

std::optional<uint32_t> Count(const reg::Registry& registry, const std::string& path) {
  return registry.GetDword(reg::Hive::kLocalMachine, kSharedDllsKey, path);
}

TEST(ShellStepsTest, TwoInstallationsOfOneTitleAndTheirRemoval) {
  StepsRig r;
  r.Source("kestrin.bin", "k");
  r.Source("pre.dll", "new pre");
  r.Source("new.dll", "new");
  const fs::path system = sysroot::SystemRoot::SystemDir();
  WriteText(system / "pre.dll", "old pre");  // already there, without a count
  const RootSnapshot before = SnapshotRoot(r.root.path(), r.registry);

  const std::string first = (r.root.path() / "first").string();
  const std::string second = (r.root.path() / "zweites Verzeichnis").string();
  const std::string pre = (system / "pre.dll").string(), fresh = (system / "new.dll").string();

  r.Source("setup.lst", KitList(first, "$(WinSysPath)"));
  ASSERT_EQ(r.Install({}), kExitFinished) << r.log.str();
  EXPECT_EQ(r.registry.SubKeys(reg::Hive::kLocalMachine, kKitKey), std::vector<std::string>{"Kit"});
  EXPECT_EQ(
      r.registry.GetString(reg::Hive::kLocalMachine, std::string(kKitKey) + "\\Kit", "DisplayName"),
      "Kit");
  EXPECT_EQ(r.registry.GetString(reg::Hive::kLocalMachine, std::string(kKitKey) + "\\Kit",
                                 "UninstallString"),
            first + "/setup " + first);
  EXPECT_EQ(Count(r.registry, pre), 2u);  // the earlier user counts once
  EXPECT_EQ(Count(r.registry, fresh), 1u);
  EXPECT_EQ(r.registry.GetString(reg::Hive::kCurrentUser, "Software\\Ostrevo\\Kit", "Path"), first);
  const std::string link = ReadText(*DesktopMenu::EntryFile("Kit", "Kit starten"));
  EXPECT_NE(link.find("\nExec=" + first + "/kestrin -x\n"), std::string::npos) << link;
  const std::string record = ReadText(first + "/setup.lst");
  EXPECT_NE(record.find("Install_ShellFolder=Kit\r\nInstall_ShellLink=Kit starten\r\n"
                        "Install_Software=Kit\r\n"),
            std::string::npos)
      << record;

  // The second list reaches the same libraries by another spelling: one count each.
  r.Source("setup.lst", KitList(first, "$(WinPath)./system"));
  ASSERT_EQ(r.Install({}, second), kExitFinished) << r.log.str();
  EXPECT_EQ(r.registry.SubKeys(reg::Hive::kLocalMachine, kKitKey),
            (std::vector<std::string>{"Kit", "Kit #1"}));
  const std::string second_key = std::string(kKitKey) + "\\Kit #1";
  EXPECT_EQ(r.registry.GetString(reg::Hive::kLocalMachine, second_key, "DisplayName"),
            "Kit (" + second + "/)");
  const auto command =
      r.registry.GetString(reg::Hive::kLocalMachine, second_key, "UninstallString");
  ASSERT_TRUE(command);
  EXPECT_EQ(SplitCommandWords(*command), (std::vector<std::string>{second + "/setup", second}));
  EXPECT_EQ(Count(r.registry, pre), 3u);
  EXPECT_EQ(Count(r.registry, fresh), 2u);
  // The shortcuts share the folder; the second names its directory, as its display name does.
  const auto entry = [](const std::string& caption) {
    return *DesktopMenu::EntryFile("Kit", caption);
  };
  const std::string second_caption = "Kit starten (" + second + "/)";
  const fs::path second_link = entry(second_caption);
  EXPECT_EQ(ReadText(entry("Kit starten")), link);
  EXPECT_NE(ReadText(second_link).find("\nExec=\"" + second + "/kestrin\" -x\n"), std::string::npos)
      << ReadText(second_link);
  EXPECT_NE(ReadText(second + "/setup.lst").find("Install_ShellLink=" + second_caption + "\r\n"),
            std::string::npos);

  // A third installation that aborts at its second shortcut takes only its own first one.
  const std::string third = (r.root.path() / "third").string();
  r.Source("setup.lst", KitList(first, "$(WinSysPath)") + "Icon=kestrin,,\n");
  ASSERT_EQ(
      r.Install({}, third,
                {{"Fehler beim Erstellen eines Programmsymbols", "Abbrechen"}, {"", "OK", true}}),
      kExitAborted)
      << r.log.str();
  EXPECT_FALSE(fs::exists(entry("Kit starten (" + third + "/)")));
  EXPECT_EQ(ReadText(entry("Kit starten")), link);
  EXPECT_TRUE(fs::exists(second_link));
  EXPECT_EQ(Count(r.registry, pre), 3u);

  // Each removal takes only its own entry; the shared files stay while others count them.
  ASSERT_EQ(r.RemoveAll(second), kExitFinished) << r.log.str();
  EXPECT_EQ(r.registry.SubKeys(reg::Hive::kLocalMachine, kKitKey), std::vector<std::string>{"Kit"});
  EXPECT_EQ(
      r.registry.GetString(reg::Hive::kLocalMachine, std::string(kKitKey) + "\\Kit", "DisplayName"),
      "Kit");
  EXPECT_FALSE(fs::exists(second)) << ReadText(second + "/setup.lst");
  EXPECT_TRUE(fs::exists(first + "/setup.lst"));
  EXPECT_EQ(Count(r.registry, pre), 2u);
  EXPECT_EQ(Count(r.registry, fresh), 1u);
  EXPECT_TRUE(fs::exists(fresh));
  EXPECT_FALSE(fs::exists(second_link));
  EXPECT_EQ(ReadText(entry("Kit starten")), link);

  ASSERT_EQ(r.RemoveAll(first), kExitFinished) << r.log.str();
  EXPECT_FALSE(r.registry.KeyExists(reg::Hive::kLocalMachine, kKitKey));
  EXPECT_FALSE(fs::exists(fresh));      // its count ended at 1
  EXPECT_EQ(ReadText(pre), "new pre");  // the earlier user still counts
  EXPECT_EQ(Count(r.registry, pre), 1u);

  // Everything else is as before. Kept on purpose: the remembered directory, and the count
  // of the earlier user of pre.dll (with the content this installation brought).
  r.registry.Edit(reg::Hive::kCurrentUser, [](reg::KeyNode& root) {
    root.FindPath("Software\\Ostrevo\\Kit")->RemoveValue("Path");
    PruneEmptyKeys(root, "Software\\Ostrevo\\Kit");
  });
  r.registry.Edit(reg::Hive::kLocalMachine, [&](reg::KeyNode& root) {
    root.FindPath(kSharedDllsKey)->RemoveValue(pre);
    PruneEmptyKeys(root, kSharedDllsKey);
  });
  RootSnapshot after = SnapshotRoot(r.root.path(), r.registry);
  after.files.erase("windows/system/pre.dll");
  RootSnapshot expected = before;
  expected.files.erase("windows/system/pre.dll");
  EXPECT_EQ(SnapshotDiff(expected, after), "");
}

TEST(ShellStepsTest, DoubleQuotesBecomeApostrophes) {
  StepsRig r;
  r.Source("kestrin.bin", "k");
  const std::string dir = (r.root.path() / "kit").string();
  r.Source("setup.lst", "[Setup]\nTitle=Das \"Kit\"\nDefaultDir=" + dir +
                            "\nFile1=1,,kestrin.bin,kestrin,$(AppPath),,,1/2/2020,1\n"
                            "Icon=kestrin, --name \"a b\" 100% ,Start \"A\", jetzt\n");
  ASSERT_EQ(r.Install({}), kExitFinished) << r.log.str();
  const fs::path entry = *DesktopMenu::EntryFile("Das 'Kit'", "Start 'A', jetzt");
  EXPECT_EQ(entry.filename(), "videokit-Das_20_27Kit_27-Start_20_27A_27_2c_20jetzt.desktop");
  EXPECT_EQ(ReadText(entry),
            "[Desktop Entry]\nType=Application\nName=Das 'Kit' Start 'A', jetzt\n"
            "Comment=Startet Start 'A', jetzt (Das 'Kit')\nExec=" +
                dir + "/kestrin --name \"a b\" 100%%\nPath=" + dir +
                "\nTerminal=false\nCategories=AudioVideo;Video;\nStartupWMClass=kestrin\n");
  const std::string record = ReadText(dir + "/setup.lst");
  EXPECT_NE(record.find("Install_ShellFolder=Das 'Kit'\r\nInstall_ShellLink=Start 'A', jetzt\r\n"),
            std::string::npos)
      << record;
  ASSERT_EQ(r.RemoveAll(dir), kExitFinished) << r.log.str();
  EXPECT_FALSE(fs::exists(entry));
  EXPECT_FALSE(fs::exists(*DesktopMenu::MergeFile("Das 'Kit'")));
}

TEST(ShellStepsTest, ExecLinesQuoteAsDesktopEntriesAsk) {
  kit_test::TempSystemRoot root;
  SystemToolkit toolkit;
  struct Case {
    const char* target;
    const char* arguments;
    const char* exec;
  } cases[] = {
      {"/opt/kit/sender", "", "/opt/kit/sender"},
      {"/opt/mein kit/sender", "-a", "\"/opt/mein kit/sender\" -a"},
      {"/opt/kit/s", "'say \"hi\"'", "/opt/kit/s \"say \\\\\"hi\\\\\"\""},
      {"/opt/kit/s", "'a\\b' '$HOME' '`x`'",
       "/opt/kit/s \"a\\\\\\\\b\" \"\\\\$HOME\" \"\\\\`x\\\\`\""},
      {"/opt/kit/s", "%f", "/opt/kit/s %%f"},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(toolkit.CreateShellLink("K", "L", c.target, c.arguments)) << c.arguments;
    const std::string text = ReadText(*DesktopMenu::EntryFile("K", "L"));
    EXPECT_NE(text.find(std::string("\nExec=") + c.exec + "\n"), std::string::npos) << text;
  }
  // Arguments that do not split, and empty names, make no shortcut.
  EXPECT_FALSE(toolkit.CreateShellLink("K", "L", "/opt/kit/s", "'open"));
  EXPECT_FALSE(toolkit.CreateShellLink("K", "", "/opt/kit/s", ""));
  EXPECT_FALSE(toolkit.CreateShellFolder(""));
  // A name that would be a path is one more name of the menu.
  ASSERT_TRUE(toolkit.CreateShellLink("..", "../x", "/opt/kit/s", ""));
  EXPECT_EQ(DesktopMenu::EntryFile("..", "../x")->parent_path(), DesktopMenu::ApplicationsDir());
  EXPECT_TRUE(toolkit.RemoveShellLink("..", "../x"));
  // A folder goes only when no shortcut is left in it.
  EXPECT_FALSE(toolkit.RemoveShellFolder("K"));
  EXPECT_TRUE(toolkit.RemoveShellLink("K", "L"));
  EXPECT_TRUE(toolkit.RemoveShellFolder("K"));
  EXPECT_FALSE(fs::exists(DesktopMenu::ApplicationsDir()));
}

TEST(ShellStepsTest, LinkLinesAndShellNames) {
  struct Case {
    const char* line;
    LinkLine link;
  } cases[] = {
      {" sender , --device 0 , Sender, live ", {"sender", "--device 0", "Sender, live"}},
      {"client", {"client", "", ""}},
      {"client,,Client", {"client", "", "Client"}},
  };
  for (const Case& c : cases) {
    const LinkLine got = SplitLinkLine(c.line);
    EXPECT_EQ(got.file, c.link.file) << c.line;
    EXPECT_EQ(got.arguments, c.link.arguments) << c.line;
    EXPECT_EQ(got.caption, c.link.caption) << c.line;
  }
  EXPECT_EQ(ShellName("\"A\" \"B\""), "'A' 'B'");
}

// Failures of the folder, a shortcut and the uninstall entry, with their answers.
TEST(ShellStepsTest, FailuresOfFolderLinkAndEntry) {
  struct Case {
    const char* title;
    const char* link_args;
    std::vector<ScriptAnswer> answers;
    int exit_code;
    std::vector<std::string> shown;
    bool menu_blocked = false;  // a file stands where the menu's directory entries go
  } cases[] = {
      {"Kit",
       "",
       {{"Programmgruppe", "Wiederholen", false, false, 0},
        {"Programmgruppe", "Abbrechen", false, false, 0}},
       kExitAborted,
       {"Kit: Fehler beim Erstellen der Programmgruppe 'Kit'",
        "Kit: Fehler beim Erstellen der Programmgruppe 'Kit'"},
       true},
      {"Kit",
       "'open",
       {{"Programmsymbols", "Ignorieren", false, false, 0}},
       kExitIncomplete,
       {"Kit: Fehler beim Erstellen eines Programmsymbols für 'Kit starten'"}},
      {"Kit",
       "'open",
       {{"Programmsymbols", "Abbrechen", false, false, 0}},
       kExitAborted,
       {"Kit: Fehler beim Erstellen eines Programmsymbols für 'Kit starten'"}},
      // A title that cannot name a registry key.
      {"A\\B",
       "",
       {{"Fehler", "OK", true, false, 0}},
       kExitAborted,
       {"A\\B: Fehler beim Aktualisieren der Registrierungsdatenbank von Windows",
        "A\\B: Fehler beim Registrieren des Programms zum Entfernen von Anwendungen"}},
  };
  for (const Case& c : cases) {
    StepsRig r;
    r.Source("kestrin.bin", "k");
    if (c.menu_blocked) WriteText(DesktopMenu::DirectoryEntriesDir(), "");
    const std::string dir = (r.root.path() / "kit").string();
    r.Source("setup.lst", std::string("[Setup]\nTitle=") + c.title + "\nDefaultDir=" + dir +
                              "\nFile1=1,,kestrin.bin,kestrin,$(AppPath),,,1/2/2020,1\n"
                              "Icon=kestrin," +
                              c.link_args + ",Kit starten\n");
    const RootSnapshot before = SnapshotRoot(r.root.path(), r.registry);
    ASSERT_EQ(r.Start(r.source.string(), c.answers), -1) << c.title;
    EXPECT_EQ(r.NextToEnd(), c.exit_code) << c.title << "\n" << r.log.str();
    EXPECT_EQ(r.prompter->shown(), c.shown) << c.title;
    if (c.exit_code == kExitAborted) {
      r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software");  // the remembered directory
      EXPECT_EQ(SnapshotDiff(before, SnapshotRoot(r.root.path(), r.registry)), "") << c.title;
    } else {
      EXPECT_EQ(ReadText(dir + "/setup.lst").find("Install_ShellLink"), std::string::npos);
      EXPECT_NE(ReadText(dir + "/setup.lst")
                    .find("Install_Note=Kit/Kit starten konnte nicht erstellt werden\r\n"),
                std::string::npos);
    }
  }
}

// A program that is not installed (passed over, or never copied) gets no shortcut: the record
// says so, and the run is incomplete.
TEST(ShellStepsTest, NoShortcutForAProgramThatWasNotInstalled) {
  StepsRig r;
  r.Source("kestrin.bin", "k");
  const std::string dir = (r.root.path() / "kit").string();
  r.Source("setup.lst", "[Setup]\nTitle=Kit\nDefaultDir=" + dir +
                            "\nFile1=1,,kestrin.bin,kestrin,$(AppPath),,,1/2/2020,10\n"
                            "Icon=kestrin,,Kit\nIcon=sender,,Kit starten\n");
  ASSERT_EQ(r.Install({}), kExitIncomplete) << r.log.str();
  EXPECT_TRUE(r.toolkit->ShellLinkExists("Kit", "Kit"));
  EXPECT_FALSE(r.toolkit->ShellLinkExists("Kit", "Kit starten"));
  const std::string record = ReadText(dir + "/setup.lst");
  EXPECT_EQ(record.find("Install_ShellLink=Kit starten"), std::string::npos) << record;
  EXPECT_NE(record.find("Install_Note=Kit/Kit starten konnte nicht erstellt werden\r\n"),
            std::string::npos)
      << record;
}

// The kit's own library registers its installed path and takes every key away again.
TEST(ShellStepsTest, LibraryRegistersAndUnregistersItself) {
  kit_test::TempSystemRoot root;
  SystemToolkit toolkit;
  reg::Registry registry;
  const fs::path lib = root.path() / "kit" / "libvideo.so";
  fs::create_directories(lib.parent_path());
  fs::copy_file(kit_test::BuildDir() / "lib" / "libvideo.so", lib);
  const std::string empty = HiveText(registry, reg::Hive::kLocalMachine);
  ASSERT_EQ(toolkit.SelfRegisterLibrary(lib.string()), 0);
  EXPECT_NE(HiveText(registry, reg::Hive::kLocalMachine).find(lib.string()), std::string::npos);
  ASSERT_EQ(toolkit.SelfUnregisterLibrary(lib.string()), 0);
  EXPECT_EQ(HiveText(registry, reg::Hive::kLocalMachine).find(lib.string()), std::string::npos);
  EXPECT_NE(toolkit.SelfUnregisterLibrary((root.path() / "none.so").string()), 0);
}

// A session of its own for direct calls of one step.
struct Direct {
  Direct() : session(prompter, toolkit, steps, registry) {
    session.title = "Kit";
    session.install_dir = "/opt/kit/";
  }
  kit_test::TempSystemRoot root;
  ScriptedPrompter prompter{{}, nullptr};
  RecordingToolkit toolkit;
  BaseInstallSteps steps;
  reg::Registry registry;
  SetupSession session;
};

TEST(ShellStepsTest, DisplayNamesCountOnFromThree) {
  Direct d;
  const std::string list = kKitKey;
  d.registry.SetValue(reg::Hive::kLocalMachine, list + "\\Other", "DisplayName",
                      reg::Value::Sz("KIT"));
  d.registry.SetValue(reg::Hive::kLocalMachine, list + "\\Other2", "DisplayName",
                      reg::Value::Sz("Kit (/opt/kit/)"));
  UninstallEntry(d.session).Register();
  UninstallEntry(d.session).Register();
  EXPECT_EQ(d.registry.GetString(reg::Hive::kLocalMachine, list + "\\Kit", "DisplayName"),
            "Kit (/opt/kit/) #3");
  EXPECT_EQ(d.registry.GetString(reg::Hive::kLocalMachine, list + "\\Kit #1", "DisplayName"),
            "Kit (/opt/kit/) #4");
  EXPECT_EQ(d.session.components[0].log, "Install_Software=Kit\r\nInstall_Software=Kit #1\r\n");
  // Removal names one subkey of the list and nothing else.
  EXPECT_FALSE(UninstallEntry(d.session).Remove("..\\Other"));
  EXPECT_TRUE(UninstallEntry(d.session).Remove("kit #1"));
  EXPECT_FALSE(d.registry.KeyExists(reg::Hive::kLocalMachine, list + "\\Kit #1"));
  EXPECT_TRUE(d.registry.KeyExists(reg::Hive::kLocalMachine, list + "\\Other"));
}

TEST(ShellStepsTest, CountsOfEveryValueType) {
  Direct d;
  const fs::path file = d.root.path() / "lib.dll";
  const std::string path = file.string();
  struct Case {
    std::optional<reg::Value> stored;
    bool existed;
    uint32_t after;
  } cases[] = {
      {std::nullopt, false, 1},
      {std::nullopt, true, 2},
      {reg::Value::Dword(5), false, 6},
      {reg::Value::Binary({5, 1, 0, 0}), false, 262},
      {reg::Value::Sz(" 7"), false, 8},
      {reg::Value::Binary({5, 0, 0}), true, 2},  // not a count: the file counts as new
  };
  for (const Case& c : cases) {
    d.registry.DeleteValue(reg::Hive::kLocalMachine, kSharedDllsKey, path);
    if (c.stored) d.registry.SetValue(reg::Hive::kLocalMachine, kSharedDllsKey, path, *c.stored);
    SharedCount(d.session).Increment(path, c.existed);
    EXPECT_EQ(d.registry.GetValue(reg::Hive::kLocalMachine, kSharedDllsKey, path),
              reg::Value::Dword(c.after));
  }

  // Decrement: the file goes with a count of 1 or none, and stays above.
  struct Down {
    std::optional<reg::Value> stored;
    bool file_stays;
    std::optional<reg::Value> after;
  } downs[] = {
      {reg::Value::Dword(3), true, reg::Value::Dword(2)},
      {reg::Value::Binary({2, 0, 0, 0}), true, reg::Value::Dword(1)},
      {reg::Value::Sz("2"), true, reg::Value::Dword(1)},
      {reg::Value::Dword(1), false, std::nullopt},
      {std::nullopt, false, std::nullopt},
  };
  for (const Down& c : downs) {
    WriteText(file, "x");
    d.registry.DeleteValue(reg::Hive::kLocalMachine, kSharedDllsKey, path);
    if (c.stored) d.registry.SetValue(reg::Hive::kLocalMachine, kSharedDllsKey, path, *c.stored);
    SharedCount(d.session).Decrement(path);
    EXPECT_EQ(fs::exists(file), c.file_stays);
    EXPECT_EQ(d.registry.GetValue(reg::Hive::kLocalMachine, kSharedDllsKey, path), c.after);
  }
  // The last count gone, the key goes with its empty parents.
  EXPECT_FALSE(d.registry.KeyExists(reg::Hive::kLocalMachine, "SOFTWARE"));
}

TEST(ShellStepsTest, EverySpellingOfAFileSharesOneCount) {
  Direct d;
  const fs::path system = sysroot::SystemRoot::SystemDir();
  fs::create_directory_symlink(system, d.root.path() / "link");
  const std::string plain = (system / "x.dll").string();
  for (const std::string& spelling :
       {plain, (sysroot::SystemRoot::WindowsDir() / "./system//x.dll").string(),
        (sysroot::SystemRoot::WindowsDir() / "fonts/../system/x.dll").string(),
        (d.root.path() / "link" / "x.dll").string()})
    SharedCount(d.session).Increment(spelling, false);
  EXPECT_EQ(d.registry.ValueNames(reg::Hive::kLocalMachine, kSharedDllsKey),
            std::vector<std::string>{plain});
  EXPECT_EQ(d.registry.GetDword(reg::Hive::kLocalMachine, kSharedDllsKey, plain), 4u);
}

TEST(ShellStepsTest, TwoInstallersAtOnceLoseNoCount) {
  Direct d;
  const std::string path = (d.root.path() / "shared.dll").string();
  constexpr int kEach = 100;
  auto installer = [&] {
    ScriptedPrompter prompter({}, nullptr);
    RecordingToolkit toolkit;
    BaseInstallSteps steps;
    reg::Registry registry;
    SetupSession s(prompter, toolkit, steps, registry);
    for (int i = 0; i < kEach; ++i) SharedCount(s).Increment(path, false);
  };
  std::thread a(installer), b(installer);
  a.join();
  b.join();
  EXPECT_EQ(d.registry.GetDword(reg::Hive::kLocalMachine, kSharedDllsKey, path),
            uint32_t{2 * kEach});
}

TEST(ShellStepsTest, RememberedDirectory) {
  Direct d;
  d.session.company = "Firma";
  d.session.install_dir = "/opt/mein kit/";
  d.steps.WriteRememberedDir(d.session);
  EXPECT_EQ(d.registry.GetString(reg::Hive::kCurrentUser, "Software\\Firma\\Kit", "Path"),
            "/opt/mein kit");
  EXPECT_EQ(d.steps.ReadRememberedDir(d.session), "/opt/mein kit");
  d.registry.SetValue(reg::Hive::kCurrentUser, "Software\\Firma\\Kit", "Path",
                      reg::Value::Sz(std::string("/a\0b", 4)));
  EXPECT_EQ(d.steps.ReadRememberedDir(d.session), "/a");
}

}  // namespace
}  // namespace kestrin_test
