// Maintenance, update and removal with the real steps: update states, changed files, the
// removal passes and what a maintenance run leaves of the record and the other components.
#include <gtest/gtest.h>

#include <ctime>

#include "installer/steps_rig.h"
#include "installer/tree_snapshot.h"
#include "steps/component_choice.h"
#include "steps/component_removal.h"
#include "steps/maintenance_run.h"
#include "steps/uninstall_entry.h"
#include "steps/update_check.h"
#include "toolkit/desktop_menu.h"

namespace kestrin_test {
namespace {

// [Setup] with kestrin and a shortcut, Alpha with two files and a shortcut, Beta with one
// file; `alpha_date` is the date of Alpha's files.
std::string KitList(const std::string& dir, const std::string& alpha_date = "1/2/2020",
                    const std::string& extra = "") {
  return "[Setup]\nTitle=Kit\nDefaultDir=" + dir +
         "\nFile1=1,,kestrin.bin,kestrin,$(AppPath),,,1/2/2020,1\n"
         "Icon=kestrin,,Kit\n"
         "[Alpha]\nFile1=1,,a1.bin,a1.bin,$(AppPath)alpha,,," +
         alpha_date +
         ",1\n"
         "File2=1,,a2.bin,a2.bin,$(AppPath)alpha,,," +
         alpha_date +
         ",1\n"
         "Icon=alpha/a1.bin,,Alpha\n"
         "[Beta]\nFile1=1,,b.bin,b.bin,$(AppPath),,,1/2/2020,1\n" +
         extra;
}

// The section of a record from its header to the next one.
std::string Section(const std::string& record, const std::string& name) {
  const size_t start = record.find("[" + name + "]\r\n");
  if (start == std::string::npos) return {};
  const size_t end = record.find("\r\n[", start + 1);
  return record.substr(start, end == std::string::npos ? std::string::npos : end + 2 - start);
}

struct KitRig : StepsRig {
  KitRig() : dir((root.path() / "kit").string()) {
    for (const char* name : {"kestrin.bin", "a1.bin", "a2.bin", "b.bin"}) Source(name, name);
    Source("setup.lst", KitList(dir));
  }
  std::string Record() const { return ReadText(dir + "/setup.lst"); }
  std::string dir;
};

TEST(MaintenanceTest, UpdateStates) {
  struct Case {
    const char* previous_installed;
    const char* previous_items;
    const char* items;
    int16_t state;
  } cases[] = {
      {"", "1,,a,a,x,,,1/2/2020,1\n", "1,,a,a,x,,,1/3/2020,1\n", -1},  // not installed before
      {"01.02.2020", "1,,a,a,x,,,1/2/2020,1\n1,,b,b,x,,,5/1/2019,1\n",
       "1,,a,a,x,,,1/2/2020,1\n1,,b,b,x,,,12/31/2019,1\n", 0},
      {"01.02.2020", "1,,a,a,x,,,1/2/2020,1\n", "1,,a,a,x,,,1/3/2020,1\n", 1},    // a day later
      {"01.02.2020", "1,,a,a,x,,,1/2/2020,1\n", "1,,a,a,x,,,2/1/2020,1\n", 1},    // a month
      {"01.02.2020", "1,,a,a,x,,,12/31/2019,1\n", "1,,a,a,x,,,1/1/2020,1\n", 1},  // a year
      {"01.02.2020", "1,,a,a,x,,,2/1/2020 10:00,1\n", "1,,a,a,x,,,2/1/2020 23:00,1\n", 0},
      // Commands and lines without a date do not count.
      {"01.02.2020", "1,,a,a,x,,,1/2/2020,1\n", "$run 9/9/2099\n1,,b,b,x,,, ,1\n", 0},
  };
  for (const Case& c : cases) {
    StepsRig r;
    r.Start("/nowhere", {{"fehlt", "OK", true, false, 0}});
    SetupSession& s = *r.session;
    s.components.resize(2);
    s.components[1].name = "Alpha";
    s.components[1].items = c.items;
    s.previous = {{"Setup", "01.02.2020", "", ""},
                  {"Alpha", c.previous_installed, "", c.previous_items}};
    EXPECT_EQ(UpdateCheck(s).ComputeUpdateState(1), c.state) << c.items;
    s.previous[1].name = "Other";  // no previous component of that name
    EXPECT_EQ(UpdateCheck(s).ComputeUpdateState(1), -1);
  }
}

TEST(MaintenanceTest, Predicates) {
  struct Case {
    InstallMode mode;
    const char* installed;
    int16_t selected, update_state, medium;
    bool remove, install;
  } cases[] = {
      {InstallMode::kModify, "01.02.2020", 0, 0, 0, true, false},
      {InstallMode::kModify, "01.02.2020", 1, 0, 0, false, false},
      {InstallMode::kModify, "", 1, 0, 0, false, true},
      {InstallMode::kModify, "*", 0, 0, 0, false, true},
      {InstallMode::kExisting, "", 1, 1, 0, true, true},
      {InstallMode::kExisting, "", 1, -1, 0, false, true},
      {InstallMode::kExisting, "", 0, 1, 0, false, false},
      {InstallMode::kInstall, "", 1, 0, 0, false, true},
      {InstallMode::kInstall, "", 1, 0, 1, false, false},  // stays on the medium
  };
  for (const Case& c : cases) {
    StepsRig r;
    r.Start("/nowhere", {{"fehlt", "OK", true, false, 0}});
    SetupSession& s = *r.session;
    s.mode = c.mode;
    s.components.resize(2);
    s.components[1] = {"A", c.selected, c.medium, 0, 0, "", "", c.installed, "", c.update_state};
    EXPECT_EQ(ToRemove(s, 1), c.remove) << static_cast<int>(c.mode) << " " << c.installed;
    EXPECT_EQ(ToInstall(s, 1), c.install) << static_cast<int>(c.mode) << " " << c.installed;
  }
}

// An update must not erase records: what stays unchecked keeps its section byte for byte.
TEST(MaintenanceTest, UpdateOffersStatesAndKeepsUncheckedSections) {
  KitRig r;
  ASSERT_EQ(r.Install({"Alpha", "Beta"}), kExitFinished) << r.log.str();
  const std::string before = r.Record();

  r.Source("a1.bin", "a1 neu");
  r.Source("setup.lst",
           KitList(r.dir, "1/3/2020", "[Gamma]\nFile1=1,,b.bin,g.bin,$(AppPath),,,1/2/2020,1\n"));
  ASSERT_EQ(r.Start(r.source.string()), -1);
  ASSERT_EQ(r.Do([](SetupWizard& w) { return w.OnNext(); }), -1);
  ASSERT_EQ(r.session->page_code, 201);
  ASSERT_EQ(r.Do([](SetupWizard& w) { return w.OnUpdate(); }), -1);
  const auto& boxes = r.session->form.komponente;
  ASSERT_EQ(boxes.size(), 3u);
  EXPECT_EQ(boxes[0].tag, "1");  // Alpha: newer
  EXPECT_TRUE(boxes[0].checked && boxes[0].enabled);
  EXPECT_EQ(boxes[1].tag, "0");  // Beta: up to date
  EXPECT_TRUE(!boxes[1].checked && !boxes[1].enabled);
  EXPECT_EQ(boxes[2].tag, "-1");  // Gamma: new
  EXPECT_TRUE(!boxes[2].checked && boxes[2].enabled);

  r.Do([](SetupWizard& w) { w.OnKomponente(0, false); });
  ASSERT_EQ(r.NextToEnd(), kExitFinished) << r.log.str();
  const std::string after = r.Record();
  EXPECT_EQ(Section(after, "Alpha"), Section(before, "Alpha"));
  EXPECT_EQ(Section(after, "Beta"), Section(before, "Beta"));
  EXPECT_EQ(Section(after, "Gamma"),
            "[Gamma]\r\nFile1=1,,b.bin,g.bin,$(AppPath),,,1/2/2020,1\r\n\r\n");
  EXPECT_EQ(ReadText(r.dir + "/alpha/a1.bin"), "a1.bin");

  // Checked, Alpha is removed by its old log and installed anew; Beta stays as it was.
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  r.Do([](SetupWizard& w) { return w.OnUpdate(); });
  ASSERT_EQ(r.NextToEnd(), kExitFinished) << r.log.str();
  EXPECT_EQ(ReadText(r.dir + "/alpha/a1.bin"), "a1 neu");
  const std::string updated = r.Record();
  EXPECT_NE(Section(updated, "Alpha")
                .find("1/3/2020,1\r\nIcon=alpha/a1.bin,,Alpha\r\nInstalled=" + r.today +
                      "\r\nInstall_CreateDir=" + r.dir +
                      "/alpha\r\n"
                      "Install_PrivateFile=" +
                      r.dir + "/alpha/a1.bin"),
            std::string::npos)
      << updated;
  EXPECT_EQ(Section(updated, "Beta"), Section(before, "Beta"));
}

std::time_t LocalTime(int day_offset, int hour, int minute) {
  std::time_t now = std::time(nullptr);
  std::tm local{};
  localtime_r(&now, &local);
  local.tm_mday += day_offset;
  local.tm_hour = hour;
  local.tm_min = minute;
  local.tm_sec = 0;
  local.tm_isdst = -1;
  return std::mktime(&local);
}

void SetModified(const std::string& path, std::time_t when) {
  const auto now_file = fs::file_time_type::clock::now();
  const auto now_sys = std::chrono::system_clock::now();
  fs::last_write_time(path, now_file + (std::chrono::system_clock::from_time_t(when) - now_sys));
}

TEST(MaintenanceTest, ChangedFilesStayWhenMarkedAndGoOtherwise) {
  KitRig r;
  r.Source("a3.bin", "a3");
  std::string list = KitList(r.dir);
  list.insert(list.find("Icon=alpha"), "File3=1,,a3.bin,a3.bin,$(AppPath)alpha,,,1/2/2020,1\n");
  r.Source("setup.lst", list);
  ASSERT_EQ(r.Install({"Alpha"}), kExitFinished) << r.log.str();
  const std::string a1 = r.dir + "/alpha/a1.bin", a2 = r.dir + "/alpha/a2.bin",
                    a3 = r.dir + "/alpha/a3.bin";
  SetModified(a1, LocalTime(1, 0, 1));    // changed the next day: listed
  SetModified(a2, LocalTime(0, 23, 59));  // changed on the installation day: not listed
  SetModified(a3, LocalTime(1, 0, 1));

  ASSERT_EQ(r.Start("-setup " + r.dir), -1);
  r.Do([](SetupWizard& w) { return w.OnUninstall(); });
  r.Choose({"Beta"});  // Alpha goes, Beta comes
  ASSERT_EQ(r.Do([](SetupWizard& w) { return w.OnNext(); }), -1);
  ASSERT_EQ(r.form().page, "Picture_ChangedFiles");
  ASSERT_EQ(r.form().changed_files.size(), 2u);
  EXPECT_EQ(r.form().changed_files[0].path, a1);
  EXPECT_EQ(r.form().changed_files[1].path, a3);
  EXPECT_TRUE(r.form().changed_files[0].marked && r.form().changed_files[1].marked);
  r.Do([](SetupWizard& w) { w.OnChangedFileMarked(1, false); });
  ASSERT_EQ(r.NextToEnd(), kExitFinished) << r.log.str();
  EXPECT_TRUE(fs::exists(a1));
  EXPECT_FALSE(fs::exists(a2));
  EXPECT_FALSE(fs::exists(a3));
  EXPECT_TRUE(fs::exists(r.dir + "/b.bin"));
  EXPECT_EQ(Section(r.Record(), "Alpha").find("Install"), std::string::npos) << r.Record();
}

TEST(MaintenanceTest, AddingAComponentLeavesTheOthersUntouched) {
  KitRig r;
  ASSERT_EQ(r.Install({"Alpha"}), kExitFinished) << r.log.str();
  const std::string before = r.Record();
  const TreeSnapshot files = SnapshotTree(r.dir, {"setup.lst"});
  ASSERT_EQ(r.Modify(r.dir, {"Alpha", "Beta"}), kExitFinished) << r.log.str();
  TreeSnapshot now = SnapshotTree(r.dir, {"setup.lst"});
  ASSERT_TRUE(now.count("b.bin"));
  now.erase("b.bin");
  EXPECT_EQ(now, files);  // paths, modes, sizes, contents and dates
  const std::string after = r.Record();
  EXPECT_EQ(Section(after, "Setup"), Section(before, "Setup"));
  EXPECT_EQ(Section(after, "Alpha"), Section(before, "Alpha"));
  EXPECT_EQ(Section(after, "Beta"),
            "[Beta]\r\nFile1=1,,b.bin,b.bin,$(AppPath),,,1/2/2020,1\r\n"
            "Installed=" +
                r.today + "\r\nInstall_PrivateFile=" + r.dir + "/b.bin\r\n\r\n");
}

TEST(MaintenanceTest, MaintenanceWithoutChangeKeepsTheRecord) {
  KitRig r;
  ASSERT_EQ(r.Install({"Alpha"}), kExitFinished) << r.log.str();
  const std::string record = r.Record();
  const TreeSnapshot files = SnapshotTree(r.dir, {"setup.lst"});
  for (int run = 0; run < 2; ++run) {
    r.today = "31.12.2099";  // a later day changes nothing either
    ASSERT_EQ(r.Modify(r.dir, {"Alpha"}), kExitFinished) << r.log.str();
    EXPECT_EQ(r.Record(), record) << run;
    EXPECT_EQ(SnapshotTree(r.dir, {"setup.lst"}), files) << run;
  }
}

TEST(MaintenanceTest, ClearingEveryBoxRemovesEverything) {
  KitRig r;
  const RootSnapshot before = SnapshotRoot(r.root.path(), r.registry);
  ASSERT_EQ(r.Install({"Alpha", "Beta"}), kExitFinished) << r.log.str();
  ASSERT_TRUE(fs::exists(*DesktopMenu::EntryFile("Kit", "Alpha")));
  ASSERT_EQ(r.Modify(r.dir, {}), kExitFinished) << r.log.str();
  EXPECT_FALSE(fs::exists(r.dir));
  // Kept on purpose: the remembered directory.
  EXPECT_EQ(r.registry.GetString(reg::Hive::kCurrentUser, "Software\\Ostrevo\\Kit", "Path"), r.dir);
  r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software\\Ostrevo");
  r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software");
  EXPECT_EQ(SnapshotDiff(before, SnapshotRoot(r.root.path(), r.registry)), "");
}

// The record's own directory governs maintenance, whatever DefaultDir it names.
TEST(MaintenanceTest, TheRecordsDirectoryGovernsMaintenance) {
  KitRig r;
  ASSERT_EQ(r.Install({"Alpha"}), kExitFinished) << r.log.str();
  const std::string moved = (r.root.path() / "moved").string();
  fs::rename(r.dir, moved);
  const std::string elsewhere = (r.root.path() / "elsewhere").string();
  // -setup with the directory: the record there is rewritten, not one at DefaultDir.
  ASSERT_EQ(r.Modify(moved, {"Alpha", "Beta"}), kExitFinished) << r.log.str();
  EXPECT_TRUE(fs::exists(moved + "/b.bin"));
  EXPECT_NE(Section(ReadText(moved + "/setup.lst"), "Beta").find("Installed="), std::string::npos);
  EXPECT_FALSE(fs::exists(r.dir));

  // Chosen on the first page, where the source proposes another directory.
  r.Source("setup.lst", KitList(elsewhere, "1/3/2020"));
  r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software");
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([&](SetupWizard& w) { return w.OnChangeDirectory([&](auto&) { return moved; }); });
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  ASSERT_EQ(r.session->page_code, 201);
  r.Do([](SetupWizard& w) { return w.OnUpdate(); });
  EXPECT_EQ(r.session->install_dir, moved + "/");
  ASSERT_EQ(r.NextToEnd(), kExitFinished) << r.log.str();
  EXPECT_NE(Section(ReadText(moved + "/setup.lst"), "Alpha").find("1/3/2020"), std::string::npos);
  EXPECT_FALSE(fs::exists(elsewhere));
}

// Removing everything offers the base component's changed files too: they would go as well.
TEST(MaintenanceTest, RemoveAllOffersChangedFilesOfTheBase) {
  KitRig r;
  ASSERT_EQ(r.Install({"Alpha"}), kExitFinished) << r.log.str();
  const std::string kestrin = r.dir + "/kestrin";
  SetModified(kestrin, LocalTime(1, 8, 0));
  ASSERT_EQ(r.Start("-setup " + r.dir), -1);
  ASSERT_EQ(r.Do([](SetupWizard& w) { return w.OnUninstallAll(); }), -1);
  ASSERT_EQ(r.form().page, "Picture_ChangedFiles");
  ASSERT_EQ(r.form().changed_files.size(), 1u);
  EXPECT_EQ(r.form().changed_files[0].path, kestrin);
  ASSERT_EQ(r.NextToEnd(), kExitFinished) << r.log.str();
  EXPECT_TRUE(fs::exists(kestrin));  // kept, and with it its directory
  EXPECT_FALSE(fs::exists(r.dir + "/setup.lst"));
  EXPECT_FALSE(fs::exists(r.dir + "/alpha"));
}

// An abort in an update undoes the whole run: what it installed goes, and what its removal
// took (the old component's files and shortcut) comes back, the record as it was.
TEST(MaintenanceTest, AbortInAnUpdateUndoesTheWholeRun) {
  KitRig r;
  ASSERT_EQ(r.Install({"Alpha", "Beta"}), kExitFinished) << r.log.str();
  const std::string record = r.Record();
  const RootSnapshot before = SnapshotRoot(r.root.path(), r.registry);
  std::string list = KitList(r.dir, "1/3/2020");
  list.replace(list.find("Icon=alpha/a1.bin,,Alpha"), 24, "Icon=alpha/a1.bin,'open,Alpha");
  r.Source("setup.lst", list);
  ASSERT_EQ(
      r.Start(r.source.string(), {{"Programmsymbols für 'Alpha'", "Abbrechen", false, false, 0}}),
      -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  r.Do([](SetupWizard& w) { return w.OnUpdate(); });
  ASSERT_EQ(r.NextToEnd(), kExitAborted) << r.log.str();
  EXPECT_EQ(r.prompter->shown().back(),
            "Kit: Fehler beim Erstellen eines Programmsymbols für 'Alpha'");
  EXPECT_TRUE(fs::exists(r.dir + "/alpha"));
  EXPECT_TRUE(fs::exists(r.dir + "/b.bin"));
  EXPECT_EQ(r.Record(), record);
  EXPECT_EQ(SnapshotDiff(before, SnapshotRoot(r.root.path(), r.registry)), "");
}

// A first installation that aborts takes away the shortcuts of a component whose files stay
// on the medium, though that component never counts as installed.
TEST(MaintenanceTest, AbortOfAFirstInstallationLeavesNothing) {
  KitRig r;
  r.Source("setup.lst", KitList(r.dir) +
                            "[Medium]\nCDSetup=true\nFile1=1,,b.bin,m.bin,$(AppPath),,,1/2/2020,1\n"
                            "Icon=m.bin,,Medium\n"
                            "[Broken]\nIcon=b.bin,'open,Broken\n");
  const RootSnapshot before = SnapshotRoot(r.root.path(), r.registry);
  ASSERT_EQ(
      r.Start(r.source.string(), {{"Programmsymbols für 'Broken'", "Abbrechen", false, false, 0}}),
      -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  ASSERT_EQ(r.NextToEnd(), kExitAborted) << r.log.str();
  // Kept on purpose: the remembered directory, written at the copy step.
  r.registry.DeleteKey(reg::Hive::kCurrentUser, "Software");
  EXPECT_EQ(SnapshotDiff(before, SnapshotRoot(r.root.path(), r.registry)), "");
}

// A recording shell for the removal passes.
class ShellLog : public RecordingToolkit {
 public:
  std::vector<std::string> calls;
  bool RemoveShellLink(const std::string& folder, const std::string& caption) override {
    calls.push_back("link " + folder + "/" + caption);
    return true;
  }
  bool RemoveShellFolder(const std::string& folder) override {
    calls.push_back("folder " + folder);
    return true;
  }
  long SelfUnregisterLibrary(const std::string& path) override {
    calls.push_back("unregister " + path + (fs::exists(path) ? "" : " (gone)"));
    return 0;
  }
};

// The removal passes: registry, then shortcuts, then files, each over the components to
// remove in ascending order with its step line bold; remove-all also takes a component that
// only logged shortcuts, and deletes the record before it undoes the base component.
TEST(MaintenanceTest, RemovalPassesRunInOrderAndRemoveAllDeletesTheRecordFirst) {
  class PassSteps : public BaseInstallSteps {
   public:
    std::vector<std::string> calls;
    void RemoveComponent(SetupSession& s, int i, int step) override {
      int bold = 0;
      for (int k = 0; k < 3; ++k)
        if (s.form.run[k].bold) bold = k + 1;
      calls.push_back(std::to_string(i) + "/" + std::to_string(step) + " line " +
                      std::to_string(bold) +
                      (fs::exists(s.install_dir + "setup.lst") ? "" : " without record"));
    }
  };
  struct Case {
    const char* what;
    std::vector<int16_t> selected;  // of components 1..3; 2 is not installed, only logged
    bool remove_all;
    std::vector<std::string> calls;
  } const cases[] = {
      {"the last removed", {1, 0, 0}, false, {"3/3 line 1", "3/2 line 2", "3/1 line 3"}},
      {"the first removed", {0, 0, 1}, false, {"1/3 line 1", "1/2 line 2", "1/1 line 3"}},
      {"everything removed",
       {0, 0, 0},
       true,
       {"1/3 line 1", "2/3 line 1", "3/3 line 1", "1/2 line 2", "2/2 line 2", "3/2 line 2",
        "1/1 line 3", "2/1 line 3", "3/1 line 3", "0/0 line 3 without record"}},
  };
  for (const Case& c : cases) {
    StepsRig r;
    PassSteps steps;
    ScriptedPrompter prompter({}, &r.log);
    RecordingToolkit toolkit;
    SetupSession s(prompter, toolkit, steps, r.registry);
    s.mode = InstallMode::kModify;
    s.install_dir = (r.root.path() / "kit").string() + "/";
    WriteText(s.install_dir + "setup.lst", "[Setup]\r\nTitle=Kit\r\nInstallSource=/src/\r\n");
    s.components.resize(4);
    for (int i = 0; i <= 3; ++i) {
      s.components[i].installed = i == 2 ? "" : "01.02.2023";
      s.components[i].log = "Install_ShellLink=K" + std::to_string(i) + "\r\n";
      if (i > 0) s.components[i].selected = c.selected[i - 1];
    }
    MaintenanceRun(s).Run();
    EXPECT_EQ(steps.calls, c.calls) << c.what;
    EXPECT_EQ(s.form.label_copy, "Uninstall wird ausgeführt") << c.what;
    EXPECT_EQ(s.form.run[0].text, "Registierung aktualisieren");
    EXPECT_EQ(s.form.run[1].text, "Programm-Manager-Gruppe/Icons entfernen");
    EXPECT_EQ(s.form.run[2].text, "Dateien entfernen");
    for (int i = 1; i <= 3; ++i) {
      if (c.selected[i - 1] || (i == 2 && !c.remove_all)) continue;
      EXPECT_EQ(s.components[i].installed, "") << c.what << " " << i;
      EXPECT_EQ(s.components[i].log, "") << c.what << " " << i;
    }
    EXPECT_EQ(fs::exists(s.install_dir + "setup.lst"), !c.remove_all) << c.what;
  }
}

TEST(MaintenanceTest, RemovalWalksTheLogBackwardsByStep) {
  kit_test::TempSystemRoot root;
  ScriptedPrompter prompter({}, nullptr);
  ShellLog shell;
  BaseInstallSteps steps;
  reg::Registry registry;
  SetupSession s(prompter, shell, steps, registry);
  s.title = "Kit";
  s.mode = InstallMode::kModify;
  const std::string dir = (root.path() / "kit").string();
  const std::string full = dir + "/full", lib = dir + "/lib.so", kept = dir + "/kept.txt";
  fs::create_directories(full);
  WriteText(full + "/user.txt", "u");
  WriteText(lib, "l");
  WriteText(kept, "k");
  // A program that writes down how it was started, so its unregistration shows.
  const std::string program = dir + "/a b", started = dir + "/started";
  WriteText(program, "#!/bin/sh\necho \"$@\" >> '" + started + "'\n");
  fs::permissions(program, fs::perms::owner_all);
  registry.SetValue(reg::Hive::kLocalMachine, std::string(kUninstallKey) + "\\Kit", "DisplayName",
                    reg::Value::Sz("Kit"));
  const std::string log =
      "Install_CreateDir=" + dir + "\r\n" + "Install_CreateDir=" + full + "\r\n" +
      "Install_PrivateFile=" + lib + "\r\n" + "Install_PrivateFile=" + kept + "\r\n" +
      "Install_PrivateFile=" + dir + "/missing\r\n" + "Install_PrivateFile=" + full + "\r\n" +
      "Install_ShellFolder=Kit\r\nInstall_ShellLink=Start \"A\"\r\n" +
      "Install_DllSelfRegister=" + lib + "\r\nInstall_ExeSelfRegister=" + program + "\r\n" +
      "Install_Software=Kit\r\nInstall_Note=x nicht gefunden\r\nInstall_Unknown=y\r\n" +
      "Install_RegValue=" + RegValueLogText(true, "SOFTWARE\\Seeded", "Dir") + "\r\n" +
      "Install_RegValue=HKEY_NOWHERE\\x\\y\r\n";
  registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\Seeded", "Dir", reg::Value::Sz("/x"));
  s.components.resize(2);
  s.components[1].log = log;
  s.form.changed_files = {{kept, true}};

  steps.RemoveComponent(s, 1, 3);
  EXPECT_EQ(ReadText(started), "/UNREGSERVER\n");
  EXPECT_EQ(shell.calls, std::vector<std::string>{"unregister " + lib});
  EXPECT_FALSE(registry.KeyExists(reg::Hive::kLocalMachine, "SOFTWARE"));
  EXPECT_TRUE(fs::exists(lib));
  shell.calls.clear();
  steps.RemoveComponent(s, 1, 2);
  EXPECT_EQ(shell.calls, (std::vector<std::string>{"link Kit/Start 'A'", "folder Kit"}));
  EXPECT_TRUE(fs::exists(lib));
  shell.calls.clear();
  steps.RemoveComponent(s, 1, 1);
  EXPECT_TRUE(shell.calls.empty());
  EXPECT_FALSE(fs::exists(lib));
  EXPECT_TRUE(fs::exists(kept));                // marked as changed
  EXPECT_TRUE(fs::exists(full + "/user.txt"));  // a directory named as a file is not emptied
  EXPECT_TRUE(fs::exists(full));                // not empty: passed over
  EXPECT_TRUE(fs::exists(dir));

  // Step 0 undoes every kind; a kept library is not unregistered.
  shell.calls.clear();
  s.components[1].log =
      "Install_PrivateFile=" + kept + "\r\nInstall_DllSelfRegister=" + kept + "\r\n";
  steps.RemoveComponent(s, 1, 0);
  EXPECT_TRUE(shell.calls.empty());
  s.form.changed_files.clear();
  steps.RemoveComponent(s, 1, 0);
  EXPECT_EQ(shell.calls, std::vector<std::string>{"unregister " + kept});
  EXPECT_FALSE(fs::exists(kept));
}

}  // namespace
}  // namespace kestrin_test
