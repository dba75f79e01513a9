#include <gtest/gtest.h>

#include "installer/installer_fakes.h"

namespace kestrin_test {
namespace {

using kestrin::InstallMode;

constexpr char kPlainList[] =
    "[BootSetup]\nTitle=Boot\n[Setup]\nTitle=Kit\nDefaultDir=%T\n"
    "File1=1,,a.bin,a.bin,$(AppPath),,,1/2/2020,204800\n"
    "File2=1,,s.dll,s.dll,$(WinSysPath),,,1/2/2020,10240\n";

constexpr char kComponentList[] =
    "[Setup]\nTitle=Kit\nDefaultDir=%T\nFile1=1,,a.bin,a.bin,$(AppPath),,,1/2/2020,1024\n"
    "[Viewer]\nFile1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,2048\n"
    "[Client]\nChecked=false\nFile1=1,,c.bin,c.bin,$(WinPath),,,1/2/2020,4096\n";

constexpr char kRecord[] =
    "[Setup]\r\nTitle=Kit\r\nDefaultDir=%T\r\nInstallSource=%S/\r\nInstalled=01.02.2023\r\n\r\n"
    "[Viewer]\r\nFile1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,2048\r\nInstalled=01.02.2023\r\n"
    "Install_PrivateFile=%T/v.bin\r\n\r\n"
    "[Client]\r\nFile1=1,,c.bin,c.bin,$(WinPath),,,1/2/2020,4096\r\n\r\n";

TEST(WizardTest, SetupSwitchWithAndWithoutBlank) {
  for (const char* form : {"-setup%T", "-setup %T", "  -setup   %T  "}) {
    Rig r;
    r.TargetRecord(kRecord);
    ASSERT_EQ(r.Start(r.Expand(form)), -1) << form;
    EXPECT_EQ(r.session->mode, InstallMode::kModify) << form;
    EXPECT_EQ(r.session->page_code, 101);
    EXPECT_EQ(r.form().page, "Picture_UnInstall");
    EXPECT_EQ(r.session->source_dir, r.SourceDir());  // InstallSource of the record
    EXPECT_EQ(r.session->start_source_dir, r.SourceDir());
    EXPECT_EQ(r.session->install_dir, r.TargetDir());
    EXPECT_FALSE(r.form().c_back.enabled);
    EXPECT_FALSE(r.form().c_next.enabled);
    EXPECT_FALSE(r.form().c_update.visible);  // no update on this path
    EXPECT_TRUE(r.form().c_uninstall.enabled);
    EXPECT_EQ(r.form().c_uninstall.top, 2440);
    EXPECT_EQ(r.form().img_uninstall_top, 2440);
    EXPECT_EQ(r.session->components[1].selected, 1);  // installed
    EXPECT_EQ(r.session->components[2].selected, 0);
  }
  // Upper case is no switch: the whole text is the source.
  Rig r;
  r.Answer("fehlt", "OK");
  EXPECT_EQ(r.Start("-SETUP" + r.target.string()), kestrin::kExitEnded);
  EXPECT_EQ(r.shown()[0], "Setup: -SETUP" + r.TargetDir() + "setup.lst fehlt");
}

// "-setup" on an installation source (setup started on the medium) is a first installation
// from it; choosing the source itself as the target is refused, and its list stays.
TEST(WizardTest, MaintenanceOfASourceInstallsFromIt) {
  Rig r;
  r.SourceList(kComponentList);
  const std::string list = ReadFile(r.source / "setup.lst");
  r.Answer("Installationsquelle", "OK");
  ASSERT_EQ(r.Start("-setup " + r.source.string()), -1);
  EXPECT_EQ(r.session->mode, InstallMode::kInstall);
  EXPECT_EQ(r.form().page, "Picture_Drive");
  EXPECT_EQ(r.session->source_dir, r.SourceDir());
  EXPECT_EQ(r.session->install_dir, r.TargetDir());
  r.Do([&](SetupWizard& w) {
    return w.OnChangeDirectory([&](auto&) { return r.source.string(); });
  });
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.form().page, "Picture_Drive");
  EXPECT_EQ(r.shown(), std::vector<std::string>{"Setup: Das Verzeichnis '" + r.source.string() +
                                                "' enthält eine Installationsquelle, keine "
                                                "Installation. Bitte wählen Sie ein anderes "
                                                "Verzeichnis."});
  EXPECT_EQ(ReadFile(r.source / "setup.lst"), list);
}

TEST(WizardTest, ARecordNamesItsSourceInItsSetupSection) {
  struct Case {
    const char* text;
    bool record;
  } const cases[] = {
      {kRecord, true},
      {kComponentList, false},
      {"[Setup]\nTitle=Kit\n[Teil]\nInstallSource=/x/\n", false},
      {"InstallSource=/x/\n[Setup]\nTitle=Kit\n", true},  // before the first header
  };
  for (const Case& c : cases) {
    Rig r;
    r.TargetRecord(c.text);
    EXPECT_EQ(SetupList::IsInstallRecord(r.TargetDir() + "setup.lst"), c.record) << c.text;
  }
  EXPECT_FALSE(SetupList::IsInstallRecord("/nonexistent/setup.lst"));
}

TEST(WizardTest, StartUpShowsTheFirstPage) {
  Rig r;
  r.SourceList(kComponentList);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  const FormModel& f = r.form();
  EXPECT_EQ(r.session->mode, InstallMode::kInstall);
  EXPECT_EQ(f.caption, "Setup Kit");
  EXPECT_EQ(f.label_welcome, "Kit");
  EXPECT_EQ(f.label11, "Kit");
  EXPECT_EQ(f.page, "Picture_Drive");
  EXPECT_EQ(f.text_lw, r.target.string());  // without the trailing "/"
  EXPECT_FALSE(f.c_back.enabled);
  EXPECT_TRUE(f.c_next.enabled);
  EXPECT_EQ(f.focus, "C_Next");
  EXPECT_TRUE(f.run[2].visible);
  EXPECT_FALSE(f.hourglass);
  EXPECT_EQ(r.session->windows_dir, sysroot::SystemRoot::WindowsDir().string() + "/");
  EXPECT_EQ(r.session->system_dir, sysroot::SystemRoot::SystemDir().string() + "/");
}

TEST(WizardTest, RememberedDirectoryReplacesTheDefault) {
  Rig r;
  r.SourceList(kComponentList);
  r.steps.remembered = "/home/u/kit";
  ASSERT_EQ(r.Start(r.source.string()), -1);
  EXPECT_EQ(r.form().text_lw, "/home/u/kit");
}

TEST(WizardTest, EmptyTitleEndsWithItsMessage) {
  Rig r;
  r.SourceList("[Setup]\nDefaultDir=%T\n");
  r.Answer("\"Title=\" fehlt", "OK");
  EXPECT_EQ(r.Start(r.source.string()), kestrin::kExitEnded);
  ASSERT_EQ(r.shown().size(), 1u);
  EXPECT_EQ(r.shown()[0], "Setup: " + r.SourceDir() +
                              "setup.lst | Der Eintrag \"Title=\" fehlt im Bereich [Setup].");
}

TEST(WizardTest, StartUpErrorOffersRetryOrCancel) {
  Rig r;
  // A damaged hive makes the "#!ie4" check fail while the list is read.
  WriteFile(r.registry.HiveFile(reg::Hive::kLocalMachine), "@@ not a hive\n");
  r.SourceList("[Setup]\nTitle=Kit\n[A]\nChecked=#!ie4\n");
  r.Answer("Unerwarteter Setup-Fehler aufgetreten!", "Abbrechen");
  EXPECT_EQ(r.Start(r.source.string()), kestrin::kExitAborted);
  ASSERT_FALSE(r.shown().empty());
  EXPECT_NE(r.shown().back().find("Unerwarteter Setup-Fehler aufgetreten!"), std::string::npos);
}

TEST(WizardTest, NoLicenceIsSkippedBothWays) {
  Rig r;
  r.SourceList(kComponentList);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.session->page_code, 3);
  EXPECT_EQ(r.form().page, "Picture_Optionen");
  EXPECT_TRUE(r.form().c_back.enabled);
  r.Do([](SetupWizard& w) { return w.OnBack(); });
  EXPECT_EQ(r.session->page_code, 1);
  EXPECT_EQ(r.form().page, "Picture_Drive");
}

TEST(WizardTest, LicencePage) {
  Rig r;
  r.SourceList(kComponentList);
  WriteFile(r.source / "lizenz.txt", "Lizenz f\xfcr alle\n");
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.form().page, "Picture_Lizenz");
  EXPECT_EQ(r.form().text_lizenz, "Lizenz für alle\n");
  EXPECT_TRUE(r.form().text_lizenz_read_only);
  EXPECT_EQ(r.form().c_next.caption, "Ja");
  r.Do([](SetupWizard& w) { return w.OnBack(); });
  EXPECT_EQ(r.form().page, "Picture_Drive");
  EXPECT_EQ(r.form().c_next.caption, "Weiter >");
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.form().page, "Picture_Optionen");
  EXPECT_EQ(r.form().c_next.caption, "Weiter >");
  r.Do([](SetupWizard& w) { return w.OnBack(); });
  EXPECT_EQ(r.form().page, "Picture_Lizenz");
}

TEST(WizardTest, PlainListNeverShowsOptionsAndRefusesNextWhileRed) {
  Rig r;
  r.SourceList(kPlainList);
  r.toolkit.free_bytes[r.root.path().string()] = 100 * 1024;  // 100 KB, need 210 KB
  r.Answer("Plattenplatz reicht nicht aus", "OK", true);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  const DiskBlock& d = r.form().disk[0];
  EXPECT_TRUE(d.visible);
  EXPECT_EQ(d.pgm_soll, "200 KB");
  EXPECT_EQ(d.win_soll, "10 KB");
  EXPECT_EQ(d.pgm_free.text, "100 KB");
  EXPECT_TRUE(d.pgm_free.red);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.session->page_code, 1);
  ASSERT_EQ(r.shown().size(), 1u);
  EXPECT_EQ(r.shown()[0], "Setup: Plattenplatz reicht nicht aus");
  // With room enough, Next goes past the options page to the run and the finish page.
  r.toolkit.free_bytes[r.root.path().string()] = 1024 * 1024;
  r.Do([](SetupWizard& w) { return w.ShowPage(); });
  EXPECT_FALSE(r.form().disk[0].pgm_free.red);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.form().page, "Picture_Fertig");
  EXPECT_EQ(r.steps.calls,
            (std::vector<std::string>{"copy", "links", "register", "commands", "uninstall-entry"}));
  EXPECT_TRUE(std::filesystem::exists(r.target / "setup.lst"));
  EXPECT_FALSE(r.form().c_back.visible);
  EXPECT_FALSE(r.form().c_cancel.visible);
  EXPECT_EQ(r.form().c_next.caption, "Fertig");
  EXPECT_EQ(r.Do([](SetupWizard& w) { return w.OnNext(); }), kestrin::kExitFinished);
}

// A choice the target cannot hold is refused on the options page too; a smaller one that fits
// goes on.
TEST(WizardTest, OptionsPageRefusesNextWhileRed) {
  Rig r;
  r.SourceList(kComponentList);
  r.toolkit.free_bytes[r.root.path().string()] = 2 * 1024;  // 2 KB, the choice needs 3 KB
  r.Answer("Plattenplatz reicht nicht aus", "OK", true);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  ASSERT_EQ(r.form().page, "Picture_Optionen");
  EXPECT_TRUE(r.form().disk[1].pgm_free.red);
  EXPECT_EQ(r.form().bezeichnung11.rfind("Das Programm kann mit verschiedenen Optionen", 0), 0u);
  EXPECT_TRUE(r.form().komponente[0].checked);
  EXPECT_FALSE(r.form().komponente[1].checked);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.form().page, "Picture_Optionen");
  EXPECT_EQ(r.shown(), std::vector<std::string>{"Setup: Plattenplatz reicht nicht aus"});
  EXPECT_TRUE(r.steps.calls.empty());                      // nothing copied
  r.Do([](SetupWizard& w) { w.OnKomponente(0, false); });  // 1 KB left to copy
  EXPECT_FALSE(r.form().disk[1].pgm_free.red);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.form().page, "Picture_Fertig");
}

TEST(WizardTest, DiskSpaceNeedsAndFigures) {
  Rig r;
  r.SourceList(kComponentList);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  // Base 1 KB + Viewer 2 KB in the program directory; Client (Windows dir) unselected.
  EXPECT_EQ(r.form().disk[1].pgm_soll, "3 KB");
  EXPECT_EQ(r.form().disk[1].win_soll, "0 KB");
  r.Do([](SetupWizard& w) { w.OnKomponente(1, true); });
  EXPECT_EQ(r.session->components[2].selected, 1);
  EXPECT_EQ(r.form().disk[1].win_soll, "4 KB");
  EXPECT_EQ(r.session->needed_kb, 7);
  r.Do([](SetupWizard& w) { w.OnKomponente(0, false); });
  EXPECT_EQ(r.form().disk[1].pgm_soll, "1 KB");
}

TEST(WizardTest, DiskSpaceRoundsAndSkipsMediumFiles) {
  Rig r;
  r.SourceList(
      "[Setup]\nTitle=Kit\nDefaultDir=%T\n"
      "File1=1,,a,a,$(AppPath),,,1/2/2020,1536\n"                     // 1.5 KB -> 2
      "[Cd]\nCDSetup=ask\nFile1=1,,b,b,$(AppPath),,,1/2/2020,2560\n"  // 2.5 -> 2
      "File2=1,,w,w,$(WinPath),,,1/2/2020,1024\n"
      "[Always]\nCDSetup=true\nFile1=1,,c,c,$(AppPath),,,1/2/2020,8192\n");
  r.toolkit.free_bytes[r.root.path().string()] = 1000 * 1024 + 511;
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.form().disk[1].pgm_soll, "4 KB");  // 1536 + 2560 = 4096 bytes
  EXPECT_EQ(r.form().disk[1].win_soll, "1 KB");
  EXPECT_EQ(r.form().disk[1].pgm_free.text, "1000 KB");
  r.Do([](SetupWizard& w) { w.OnCdSetup(true); });
  EXPECT_EQ(r.form().disk[1].pgm_soll, "2 KB");  // 1536 -> 2, the medium keeps the rest
  EXPECT_EQ(r.form().disk[1].win_soll, "1 KB");
}

TEST(WizardTest, SameFileSystemShowsOneCentredFigure) {
  Rig r;
  r.SourceList(kPlainList);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  const DiskBlock& d = r.form().disk[0];
  EXPECT_FALSE(d.win_free.visible);
  EXPECT_TRUE(d.pgm_free.visible);
  EXPECT_EQ(d.pgm_free.top, kestrin::kDiskRowMiddle);
  EXPECT_GT(d.pgm_free.top, kestrin::kDiskRow1Top);
  EXPECT_LT(d.pgm_free.top, kestrin::kDiskRow2Top);
}

TEST(WizardTest, OtherFileSystemShowsTwoFigures) {
  Rig r;
  r.SourceList(kPlainList);
  r.toolkit.drives[r.target.string()] = 2;
  r.toolkit.free_bytes[r.target.string()] = 150 * 1024;     // enough for the programs only
  r.toolkit.free_bytes[r.session->windows_dir] = 5 * 1024;  // less than 10 KB
  ASSERT_EQ(r.Start(r.source.string()), -1);
  const DiskBlock& d = r.form().disk[0];
  EXPECT_TRUE(d.win_free.visible);
  EXPECT_EQ(d.pgm_free.top, kestrin::kDiskRow1Top);
  EXPECT_EQ(d.win_free.top, kestrin::kDiskRow2Top);
  EXPECT_EQ(d.pgm_free.text, "150 KB");
  EXPECT_TRUE(d.pgm_free.red);  // 150 < 200
  EXPECT_EQ(d.win_free.text, "5 KB");
  EXPECT_TRUE(d.win_free.red);
}

TEST(WizardTest, UnreadableFreeSpaceShowsMinusOne) {
  Rig r;
  r.SourceList(kPlainList);
  r.toolkit.free_bytes[r.target.string()] = -1;
  r.toolkit.drives[r.target.string()] = 2;
  r.Answer("Fehler beim Ermitteln des verfügbaren Speichers", "OK", true);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  EXPECT_EQ(r.form().disk[0].pgm_free.text, "-1 KB");
  EXPECT_EQ(r.shown()[0],
            "Kit: Gerät nicht bereit | Fehler beim Ermitteln des verfügbaren "
            "Speichers " +
                r.TargetDir());
}

TEST(WizardTest, TargetWithRecordLeadsToTheMenuAndBackRereadsTheSource) {
  Rig r;
  r.SourceList("[Setup]\nTitle=Kit\nDefaultDir=/nowhere/kit\n[Viewer]\n[Client]\n[Neu]\n");
  r.TargetRecord(kRecord);
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([&](SetupWizard& w) {
    return w.OnChangeDirectory([&](const std::string& shown) {
      EXPECT_EQ(shown, "/nowhere/kit");
      return r.target.string();
    });
  });
  EXPECT_EQ(r.form().text_lw, r.target.string());
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  EXPECT_EQ(r.session->page_code, 201);
  EXPECT_EQ(r.session->mode, InstallMode::kExisting);
  EXPECT_EQ(r.form().page, "Picture_UnInstall");
  EXPECT_TRUE(r.form().c_update.visible);
  EXPECT_TRUE(r.form().img_update_visible);
  EXPECT_TRUE(r.form().c_back.enabled);
  EXPECT_EQ(r.session->ComponentCount(), 2);  // the record's
  EXPECT_EQ(r.session->components[1].selected, 1);

  r.Do([](SetupWizard& w) { return w.OnBack(); });
  EXPECT_EQ(r.session->page_code, 1);
  EXPECT_EQ(r.session->mode, InstallMode::kInstall);
  EXPECT_EQ(r.session->ComponentCount(), 3);  // the source's again
  EXPECT_EQ(r.form().text_lw, "/nowhere/kit");
  EXPECT_EQ(r.form().page, "Picture_Drive");
}

TEST(WizardTest, RemoveAllWithoutChangedFilesGoesToTheRun) {
  Rig r;
  r.TargetRecord(kRecord);
  ASSERT_EQ(r.Start("-setup " + r.target.string()), -1);
  bool back_enabled = true, next_enabled = true;
  std::string page;
  r.steps.on_maintenance = [&](SetupSession& s) {
    back_enabled = s.form.c_back.enabled;
    next_enabled = s.form.c_next.enabled;
    page = s.form.page;
    std::filesystem::remove(r.target / "setup.lst");  // what a remove-all run does
  };
  r.Do([](SetupWizard& w) { return w.OnUninstallAll(); });
  EXPECT_EQ(page, "Picture_Copy");
  EXPECT_FALSE(back_enabled);
  EXPECT_FALSE(next_enabled);
  EXPECT_EQ(r.form().changed_files_tag, "*");
  for (const auto& c : r.session->components) EXPECT_EQ(c.selected, 0);
  EXPECT_EQ(r.form().page, "Picture_Fertig");
  EXPECT_FALSE(r.form().c_back.visible);
  EXPECT_FALSE(std::filesystem::exists(r.target / "setup.lst"));  // none written afterwards
}

TEST(WizardTest, RemoveAllWithChangedFilesAndBackToTheMenu) {
  Rig r;
  r.TargetRecord(kRecord);
  r.steps.changed = {"/a/changed.txt", "/b/other.txt"};
  ASSERT_EQ(r.Start("-setup " + r.target.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnUninstallAll(); });
  EXPECT_EQ(r.session->page_code, 104);
  EXPECT_EQ(r.form().page, "Picture_ChangedFiles");
  for (const auto& e : r.form().changed_files) EXPECT_TRUE(e.marked);
  r.Do([](SetupWizard& w) { w.OnChangedFilesNone(); });
  for (const auto& e : r.form().changed_files) EXPECT_FALSE(e.marked);
  r.Do([](SetupWizard& w) { w.OnChangedFileMarked(1, true); });
  EXPECT_TRUE(r.form().changed_files[1].marked);
  r.Do([](SetupWizard& w) { w.OnChangedFilesAll(); });
  EXPECT_TRUE(r.form().changed_files[0].marked);
  // Back skips the options page after "alle Komponenten entfernen".
  r.Do([](SetupWizard& w) { return w.OnBack(); });
  EXPECT_EQ(r.session->page_code, 101);
}

TEST(WizardTest, AddRemoveRunWritesTheRecord) {
  Rig r;
  r.TargetRecord(kRecord);
  ASSERT_EQ(r.Start("-setup " + r.target.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnUninstall(); });
  EXPECT_EQ(r.session->page_code, 103);
  EXPECT_EQ(r.form().bezeichnung11.rfind("Die Auswahl stellt den aktuellen", 0), 0u);
  EXPECT_TRUE(r.form().komponente[0].checked);
  EXPECT_FALSE(r.form().komponente[1].checked);
  r.Do([](SetupWizard& w) { return w.OnNext(); });  // no changed files: straight to the run
  EXPECT_EQ(r.form().page, "Picture_Fertig");
  EXPECT_EQ(r.steps.calls, (std::vector<std::string>{"changed-files", "maintenance"}));
  EXPECT_EQ(ReadFile(r.target / "setup.lst"), r.Expand(kRecord).insert(0, "\r\n"));
}

TEST(WizardTest, UpdatePath) {
  Rig r;
  r.SourceList("[Setup]\nTitle=Kit\nDefaultDir=%T\n[Viewer]\n[Client]\n[Neu]\n");
  r.TargetRecord(kRecord);
  r.steps.update_states = {{1, 1}, {2, -1}, {3, 0}};
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  ASSERT_EQ(r.session->page_code, 201);
  r.Do([](SetupWizard& w) { return w.OnUpdate(); });
  EXPECT_EQ(r.session->page_code, 303);
  EXPECT_EQ(r.session->mode, InstallMode::kExisting);
  ASSERT_EQ(r.session->previous.size(), 3u);
  EXPECT_EQ(r.session->previous[1].name, "Viewer");
  EXPECT_EQ(r.session->previous[1].installed, "01.02.2023");
  EXPECT_EQ(r.session->previous[2].name, "Client");
  EXPECT_EQ(r.session->ComponentCount(), 3);  // the newer list
  const auto& boxes = r.form().komponente;
  EXPECT_TRUE(boxes[0].checked);
  EXPECT_TRUE(boxes[0].enabled);
  EXPECT_EQ(boxes[0].tag, "1");
  EXPECT_FALSE(boxes[1].checked);
  EXPECT_TRUE(boxes[1].enabled);
  EXPECT_EQ(boxes[1].tag, "-1");
  EXPECT_FALSE(boxes[2].checked);
  EXPECT_FALSE(boxes[2].enabled);
  EXPECT_EQ(r.session->components[1].selected, 1);
  EXPECT_EQ(r.form().bezeichnung11.rfind("Die Auswahl stellt alle Komponenten dar", 0), 0u);
  // Back from the update page returns to the menu and reads the record again.
  r.Do([](SetupWizard& w) { return w.OnBack(); });
  EXPECT_EQ(r.session->page_code, 201);
  EXPECT_EQ(r.session->ComponentCount(), 2);
  EXPECT_EQ(r.session->mode, InstallMode::kExisting);
}

TEST(WizardTest, UpdateSelectionFollowsTheBoxes) {
  Rig r;
  // The newer list pre-checks every section; on the update path the boxes decide.
  r.SourceList(
      "[Setup]\nTitle=Kit\nDefaultDir=%T\n[Viewer]\nChecked=true\n[Client]\nChecked=true\n"
      "[Neu]\nChecked=true\n");
  r.TargetRecord(kRecord);
  r.steps.update_states = {{1, 0}, {2, 1}, {3, -1}};
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { return w.OnNext(); });
  ASSERT_EQ(r.session->page_code, 201);
  r.Do([](SetupWizard& w) { return w.OnUpdate(); });
  ASSERT_EQ(r.session->page_code, 303);
  for (int i = 1; i <= 3; ++i) {
    const bool checked = r.form().komponente[i - 1].checked;
    EXPECT_EQ(r.session->components[i].selected, checked ? 1 : 0) << i;
  }
  EXPECT_EQ(r.session->components[2].selected, 1);
}

TEST(WizardTest, CancelAsksAndAbortUndoesThisRun) {
  Rig r;
  r.SourceList(kComponentList);
  r.Answer("Setup wirklich abbrechen?", "Nein");
  r.Answer("Setup wirklich abbrechen?", "Ja");
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.session->form.hourglass = true;
  EXPECT_EQ(r.Do([](SetupWizard& w) { return w.OnCancel(); }), -1);
  EXPECT_TRUE(r.form().hourglass);  // restored after the box
  EXPECT_EQ(r.shown()[0], "Setup Kit: Setup wirklich abbrechen?");
  r.session->components[0].installed = "*";
  r.session->components[1].installed = "01.01.2020";
  r.session->components[2].installed = "*";
  EXPECT_EQ(r.Do([](SetupWizard& w) { return w.OnCancel(); }), kestrin::kExitAborted);
  EXPECT_EQ(r.steps.calls, (std::vector<std::string>{"remove 2 0", "remove 0 0"}));
}

TEST(WizardTest, ReadmeOffer) {
  struct Case {
    const char* file;
    std::string viewer;
    bool visible, enabled;
    const char* caption;
  } cases[] = {
      {"readme.txt", "/usr/bin/xdg-open", true, true, " readme.txt jetzt anzeigen"},
      {"readme.txt", "", true, false, " readme.txt jetzt anzeigen"},
      {"readme.hlp", "/usr/bin/xdg-open", true, true, " readme.hlp jetzt anzeigen"},
      {nullptr, "/usr/bin/xdg-open", false, true, " readme.txt jetzt anzeigen"},
  };
  for (const Case& c : cases) {
    Rig r;
    r.SourceList(kPlainList);
    if (c.file) WriteFile(r.target / c.file, "lies mich");
    r.toolkit.viewer = c.viewer;
    ASSERT_EQ(r.Start(r.source.string()), -1);
    r.Do([](SetupWizard& w) { return w.OnNext(); });
    ASSERT_EQ(r.form().page, "Picture_Fertig");
    EXPECT_EQ(r.form().check_readme.visible, c.visible);
    EXPECT_EQ(r.form().check_readme.enabled, c.enabled);
    EXPECT_EQ(r.form().check_readme.caption, c.caption);
    if (c.visible && c.enabled) {
      r.Do([](SetupWizard& w) { w.OnCheckReadme(true); });
      EXPECT_EQ(r.Do([](SetupWizard& w) { return w.OnNext(); }), kestrin::kExitFinished);
      ASSERT_EQ(r.toolkit.started.size(), 1u);
      EXPECT_EQ(r.toolkit.started[0], (std::vector<std::string>{c.viewer, r.TargetDir() + c.file}));
    }
  }
}

TEST(WizardTest, MediumTooltipFollowsTheMouse) {
  Rig r;
  r.SourceList("[Setup]\nTitle=Kit\n[A]\nCDSetup=ask\n");
  ASSERT_EQ(r.Start(r.source.string()), -1);
  r.Do([](SetupWizard& w) { w.OnTimer1(); });
  EXPECT_FALSE(r.form().cd_tooltip_visible);
  r.Do([](SetupWizard& w) { w.OnCdSetupMouseMove(); });
  EXPECT_TRUE(r.form().timer1_enabled);
  r.Do([](SetupWizard& w) { w.OnTimer1(); });
  EXPECT_TRUE(r.form().cd_tooltip_visible);
  r.Do([](SetupWizard& w) { w.OnFormMouseMove(); });
  EXPECT_FALSE(r.form().cd_tooltip_visible);
  EXPECT_FALSE(r.form().timer1_enabled);
}

}  // namespace
}  // namespace kestrin_test

namespace kestrin_test {
namespace {

TEST(MessageTextTest, PlaceholdersAreFilledInOnePass) {
  EXPECT_EQ(kestrin::FillPlaceholders("Fehler bei der Registrierung der Datei '|1'", "/x/a.so"),
            "Fehler bei der Registrierung der Datei '/x/a.so'");
  EXPECT_EQ(kestrin::FillPlaceholders("|1 und |2, wieder |1", "A|2", "B"), "A|2 und B, wieder A|2");
  EXPECT_EQ(kestrin::FillPlaceholders("kein |3 und |", "A"), "kein |3 und |");
}

}  // namespace
}  // namespace kestrin_test
