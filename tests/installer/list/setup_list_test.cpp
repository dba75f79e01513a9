#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>

#include "installer/installer_fakes.h"
#include "steps/setup_list.h"

namespace kestrin_test {
namespace {

using kestrin::InstallMode;

struct ListRig : Rig {
  int Read(InstallMode mode, const std::string& text) {
    session->mode = mode;
    SourceList(text);
    return ExitCodeOf([&] { return wizard->list().ReadSetupList(SourceDir() + "setup.lst"); });
  }
  ComponentEntry& C(int i) { return session->components[i]; }
};

TEST(SetupListTest, OnlyBootSetupAndSetupGiveNoComponents) {
  ListRig r;
  r.Read(InstallMode::kInstall,
         "[BootSetup]\nTitle=Boot\nFile1=1,,x,x,,,,1/1/99,5\n"
         "[Setup]\nTitle=Kit\nFile1=1,,a,a,$(AppPath),,,1/1/99,10\n");
  EXPECT_EQ(r.session->ComponentCount(), 0);
  EXPECT_EQ(r.session->title, "Kit");  // [BootSetup] entries are not read
  EXPECT_EQ(r.C(0).program_bytes, 10);
  EXPECT_TRUE(r.form().disk[0].visible);
  EXPECT_EQ(r.form().rahmen1_top, 2520);
  EXPECT_EQ(r.form().befehl1_top, 3240);
}

TEST(SetupListTest, ComponentsMakeCheckBoxesAndMoveTheFrame) {
  ListRig r;
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\n[Viewer]\n[Sender Teil]\n[Proxy]\n");
  ASSERT_EQ(r.session->ComponentCount(), 3);
  const auto& boxes = r.form().komponente;
  ASSERT_EQ(boxes.size(), 3u);
  const char* names[] = {" Viewer", " Sender Teil", " Proxy"};
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(boxes[k].caption, names[k]);
    EXPECT_EQ(boxes[k].top, kestrin::kFirstCheckBoxTop + 360 * k);
    EXPECT_EQ(boxes[k].tab_index, kestrin::kFirstCheckBoxTabIndex + k);
    EXPECT_TRUE(boxes[k].enabled);
  }
  EXPECT_EQ(r.C(2).name, "Sender Teil");
  EXPECT_FALSE(r.form().disk[0].visible);
  EXPECT_EQ(r.form().rahmen1_top, 2820);
  EXPECT_EQ(r.form().befehl1_top, 3540);
  // A second, shorter list leaves only its own boxes.
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\n");
  ASSERT_EQ(r.form().komponente.size(), 1u);
  EXPECT_EQ(r.form().komponente[0].caption, kestrin::kDesignedCheckBoxCaption);
}

TEST(SetupListTest, CheckedDefaultsAndValues) {
  struct Case {
    InstallMode mode;
    const char* checked_line;  // empty: no "Checked" entry
    const char* ie_version;    // nullptr: no Internet Explorer
    int selected;
  } cases[] = {
      {InstallMode::kInstall, "", nullptr, 1},
      {InstallMode::kModify, "", nullptr, 0},
      {InstallMode::kExisting, "", nullptr, 0},
      {InstallMode::kInstall, "Checked=TRUE", nullptr, 1},
      {InstallMode::kModify, "Checked=true", nullptr, 1},
      {InstallMode::kInstall, "Checked=false", nullptr, 0},
      {InstallMode::kInstall, "Checked=yes", nullptr, 0},
      {InstallMode::kInstall, "Checked=#!IE4", nullptr, 1},
      {InstallMode::kInstall, "Checked=#!ie4", "3.02.1234", 1},
      {InstallMode::kInstall, "Checked=#!ie4", "4.71.1712", 0},
      {InstallMode::kInstall, "Checked=#!ie4", "11.0", 0},
  };
  for (const Case& c : cases) {
    ListRig r;
    if (c.ie_version)
      r.registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\Microsoft\\Internet Explorer",
                          "Version", reg::Value::Sz(c.ie_version));
    r.Read(c.mode, std::string("[Setup]\nTitle=Kit\n[Extra]\n") + c.checked_line + "\n");
    EXPECT_EQ(r.C(1).selected, c.selected)
        << c.checked_line << " mode " << static_cast<int>(c.mode);
  }
}

TEST(SetupListTest, InstalledSetsSelectedAndIsKept) {
  ListRig r;
  r.Read(InstallMode::kModify,
         "[Setup]\nTitle=Kit\nInstalled=01.02.2023\n[A]\nInstalled=04.05.2023\n"
         "Install_PrivateFile=/x/a\n[B]\nChecked=true\nInstalled=\n");
  EXPECT_EQ(r.C(0).installed, "01.02.2023");
  EXPECT_EQ(r.C(1).installed, "04.05.2023");
  EXPECT_EQ(r.C(1).selected, 1);
  EXPECT_EQ(r.C(1).log, "Install_PrivateFile=/x/a\r\n");
  EXPECT_EQ(r.C(2).installed, "");
  EXPECT_EQ(r.C(2).selected, 0);
}

TEST(SetupListTest, InstallSourceCountsOnlyInModify) {
  for (InstallMode mode : {InstallMode::kInstall, InstallMode::kModify, InstallMode::kExisting}) {
    ListRig r;
    r.session->source_dir = "/start/";
    r.Read(mode, "[Setup]\nTitle=Kit\nInstallSource=/medium/kit/\n");
    EXPECT_EQ(r.session->source_dir, mode == InstallMode::kModify ? "/medium/kit/" : "/start/");
  }
}

TEST(SetupListTest, KeysAreComparedExactly) {
  ListRig r;
  r.Answer("\"Title=\" fehlt", "OK", true);
  r.Read(InstallMode::kInstall, "[Setup]\nTitle =Blank\n Title=Lead\ntitle=Lower\nCompany =X\n");
  EXPECT_EQ(r.session->title, "");
  EXPECT_EQ(r.session->company, "Ostrevo");
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=   Kit 2  \nCompany=Acme\n");
  EXPECT_EQ(r.session->title, "Kit 2");
  EXPECT_EQ(r.session->company, "Acme");
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\n");
  EXPECT_EQ(r.session->company, "Ostrevo");  // reset on every reading
}

TEST(SetupListTest, EntriesFillTheTable) {
  ListRig r;
  r.session->windows_dir = "/win/";
  r.Read(InstallMode::kInstall,
         "Title=Early\n"
         "[BootSetup]\nDefaultDir=/boot\nIcon=boot\n"
         "[Setup]\n"
         "DefaultDir=$(WinPath)apps\n"
         "' Icon=commented\n"
         "   'Exe=commented too\n"
         "a line without equals\n"
         "Name=ignored\nGroup=ignored\nUnknown=ignored\n"
         "Icon=sender,-x,Sender\n"
         "Exe=tools/reg.sh $(OS)\n"
         "File1=1,,a.bin,a.bin,$(AppPath),,,1/2/2020,1000\n"
         "FileX=1,,b.dll,b.dll,$(WinSysPath),,$(Shared),1/2/2020,300\n"
         "File3=1,,c.dll,c.dll,$(winSysPath),,,1/2/2020,7\n"
         "Files=1,,\"d,e.txt\",\"d,e.txt\",$(WinPath),,,1/2/2020,20\n"
         "[Viewer]\nCDSetup=TRUE\nInstallCD=TRUE\n"
         "[Client]\nCDSetup=ask\n"
         "[Proxy]\nCDSetup=ASK\n");
  EXPECT_EQ(r.session->title, "Early");  // before the first header: [Setup]
  EXPECT_EQ(r.session->install_dir, "/win/apps/");
  EXPECT_EQ(r.C(0).links, "sender,-x,Sender\n");
  EXPECT_EQ(r.C(0).items,
            "$tools/reg.sh $(OS)\n"
            "1,,a.bin,a.bin,$(AppPath),,,1/2/2020,1000\n"
            "1,,b.dll,b.dll,$(WinSysPath),,$(Shared),1/2/2020,300\n"
            "1,,c.dll,c.dll,$(winSysPath),,,1/2/2020,7\n"
            "1,,\"d,e.txt\",\"d,e.txt\",$(WinPath),,,1/2/2020,20\n");
  EXPECT_EQ(r.C(0).windows_bytes, 320);  // "$(Win" with exact case
  EXPECT_EQ(r.C(0).program_bytes, 1007);
  EXPECT_EQ(r.C(1).medium_mode, 1);
  EXPECT_EQ(r.C(2).medium_mode, 2);
  EXPECT_EQ(r.C(3).medium_mode, 0);  // "ask" is compared exactly
  EXPECT_TRUE(r.form().cd_setup.enabled);
  EXPECT_TRUE(r.form().cd_setup.checked);
  EXPECT_FALSE(r.form().disk[0].visible);
}

TEST(SetupListTest, MediumBoxAloneHidesTheFirstPageFigures) {
  ListRig r;
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\nCDSetup=ask\n");
  EXPECT_EQ(r.session->ComponentCount(), 0);
  EXPECT_TRUE(r.form().cd_setup.enabled);
  EXPECT_FALSE(r.form().disk[0].visible);
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\n");
  EXPECT_FALSE(r.form().cd_setup.enabled);  // disabled again on every reading
}

TEST(SetupListTest, OldCodePageAndUtf8) {
  ListRig r;
  r.Read(InstallMode::kInstall,
         "[Setup]\nTitle=Gr\xfc\xdf"
         "e \x80\n");
  EXPECT_EQ(r.session->title, "Grüße €");
  r.Read(InstallMode::kInstall, "[Setup]\r\nTitle=Grüße\r\n");
  EXPECT_EQ(r.session->title, "Grüße");
  // A byte-order mark does not hide the first section header.
  ListRig bom;
  bom.Answer("\"Title=\" fehlt", "OK", true);
  bom.Read(InstallMode::kInstall, "\xEF\xBB\xBF[BootSetup]\r\nTitle=Boot\r\n[Setup]\r\n");
  EXPECT_EQ(bom.session->title, "");
  bom.Read(InstallMode::kInstall, "\xEF\xBB\xBF[A]\r\nFile1=1,,a,a,,,,1/1/99,5\r\n");
  ASSERT_EQ(bom.session->ComponentCount(), 1);
  EXPECT_EQ(bom.C(1).program_bytes, 5);
}

TEST(SetupListTest, MissingListMessage) {
  ListRig r;
  r.Answer("fehlt", "OK");
  const int code = ExitCodeOf([&] { return r.wizard->list().ReadSetupList("/no/such/setup.lst"); });
  EXPECT_EQ(code, kestrin::kExitEnded);
  ASSERT_EQ(r.shown().size(), 1u);
  EXPECT_EQ(r.shown()[0], "Setup: /no/such/setup.lst fehlt");
}

// Every invalid file line is refused when the list is read, naming the rule it breaks, so no
// run gets as far as the copy page with a line it cannot install.
TEST(SetupListTest, InvalidLinesAreReportedWhenTheListIsRead) {
  struct Case {
    const char* items;  // lines of [Setup] after Title
    const char* line;   // the line the message names
    const char* rule;
  } cases[] = {
      {"File1=1,,,a,$(AppPath),,,1/1/2000,1\n", "1,,,a,$(AppPath),,,1/1/2000,1",
       "empty source or destination name"},
      {"File1=1,,a,a,$(AppPath),,,13/1/2000,1\n", "1,,a,a,$(AppPath),,,13/1/2000,1", "bad date"},
      {"File1=1,,a,a,$(AppPath),,,1/1/2000,-5\n", "1,,a,a,$(AppPath),,,1/1/2000,-5", "bad size"},
      {"File1=1,,a,a,//server/share,,,1/1/2000,1\n", "1,,a,a,//server/share,,,1/1/2000,1",
       "network destination directory"},
      {"File1=1,,a,a,$(AppPath),,yes,1/1/2000,1\n", "1,,a,a,$(AppPath),,yes,1/1/2000,1",
       "bad shared field"},
      {"File1=1,,\"a,a,$(AppPath),,,1/1/2000,1\n", "1,,\"a,a,$(AppPath),,,1/1/2000,1",
       "malformed fields"},
      {"File1=1,,p2,whole\n", "1,,p2,whole", "continuation without a split file"},
      {"File1=1,x,p1,whole,$(AppPath),,,1/1/2000,1\nFile2=1,x,p2,whole\n",
       "1,x,p1,whole,$(AppPath),,,1/1/2000,1", "split file without its last part"},
  };
  for (const Case& c : cases) {
    ListRig r;
    r.Answer("Ungültige Zeile", "OK");
    EXPECT_EQ(r.Read(InstallMode::kInstall, std::string("[Setup]\nTitle=Kit\n") + c.items),
              kestrin::kExitEnded)
        << c.items;
    ASSERT_EQ(r.shown().size(), 1u) << c.items;
    EXPECT_EQ(r.shown()[0], "Kit: " + r.SourceDir() +
                                "setup.lst | Ungültige Zeile in Setup-Informationsdatei! | "
                                "Bereich:   | " +
                                c.line + " | (" + c.rule + ")");
  }
  // Valid lines, a wildcard line and a whole split file pass without a message, and reading
  // them seeds nothing in the registry.
  ListRig ok;
  EXPECT_EQ(ok.Read(InstallMode::kInstall,
                    "[Setup]\nTitle=Kit\nFile1=1,,a,a,$(ProgramFiles)/Kit,,,1/1/2000,1\n"
                    "[Teil]\nFile1=1,,doc/*.txt,_,$(AppPath)doc\n"
                    "File2=1,x,p1,whole,$(AppPath),,,1/1/2000,1\nFile3=1,x,p2,whole\n"
                    "File4=1,,p3,whole,$(AppPath),,,1/1/2000,1\n"),
            -1);
  EXPECT_TRUE(ok.shown().empty());
  EXPECT_FALSE(ok.registry.GetString(
      reg::Hive::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion", "ProgramFilesDir"));
}

// Outside [Setup] an invalid line is found when the list is read, but it only makes its own
// component unavailable: unchosen, its box disabled with the reason as its tooltip. The split
// state goes on as if the component were not there.
TEST(SetupListTest, AnInvalidLineMakesOnlyItsComponentUnavailable) {
  ListRig r;
  EXPECT_EQ(r.Read(InstallMode::kInstall,
                   "[Setup]\nTitle=Kit\nFile1=1,,s,s,$(AppPath),,,1/1/2000,1\n"
                   "[Kaputt]\nFile1=1,x,p1,whole,$(AppPath),,,1/1/2000,1\n"
                   "File2=1,,a,a,$(AppPath),,,1/1/2000,1\n"
                   "[Gut]\nFile1=1,,b,b,$(AppPath),,,1/1/2000,1\n"
                   "[Schlecht]\nFile1=1,,c,c,$(AppPath),,yes,1/1/2000,1\n"),
            -1);
  EXPECT_TRUE(r.shown().empty());
  struct Expected {
    const char* rule;  // empty: available
  } const expected[] = {{"1,,a,a,$(AppPath),,,1/1/2000,1 (split part names another destination)"},
                        {""},
                        {"1,,c,c,$(AppPath),,yes,1/1/2000,1 (bad shared field)"}};
  for (int i = 1; i <= 3; ++i) {
    const std::string reason =
        *expected[i - 1].rule
            ? std::string("Ungültige Zeile in Setup-Informationsdatei: ") + expected[i - 1].rule
            : "";
    EXPECT_EQ(r.C(i).unavailable, reason) << i;
    EXPECT_EQ(r.form().komponente[i - 1].tooltip, reason) << i;
    EXPECT_EQ(r.form().komponente[i - 1].enabled, reason.empty()) << i;
    EXPECT_EQ(r.C(i).selected, reason.empty() ? 1 : 0) << i;
  }
}

TEST(SetupListTest, ListThatIsADirectoryNamesTheCause) {
  ListRig r;
  std::filesystem::create_directories(r.source / "dir" / "setup.lst");
  r.Answer("Kann Datei nicht öffnen:", "OK");
  const int code = ExitCodeOf(
      [&] { return r.wizard->list().ReadSetupList((r.source / "dir" / "setup.lst").string()); });
  EXPECT_EQ(code, kestrin::kExitEnded);
  ASSERT_EQ(r.shown().size(), 1u);
  EXPECT_EQ(r.shown()[0], "Setup: Kann Datei nicht öffnen: | " + r.SourceDir() +
                              "dir/setup.lst | Is a directory");
}

TEST(SetupListTest, DirectoryMacros) {
  ListRig r;
  auto& s = *r.session;
  s.windows_dir = "/root/windows/";
  s.system_dir = "/root/windows/system/";
  s.install_dir = "/opt/kit/";
  const std::string root = sysroot::SystemRoot::Path().string();
  struct Case {
    const char* text;
    std::string dir;
  } cases[] = {
      {"$(AppPath)", "/opt/kit/"},
      {"$(AppPath)/bin", "/opt/kit/bin"},
      {"$(AppPath)bin/x", "/opt/kit/bin/x"},
      {"$(WinPath)", "/root/windows/"},
      {"$(WinSysPath)", "/root/windows/system/"},
      {"$(WinSysPathSysFile)", "/root/windows/system/"},
      {"$(WINSYSPATH)/drv", "/root/windows/system/drv"},
      {"$(WinFontPath)", "/root/windows/fonts/"},
      {"$(ProgramFiles)/Kit", root + "/Program Files/Kit"},
      {"$(CommonFiles)", root + "/Common Files/"},
      {"$(CommonFilesSys)", root + "/Common Files/System/"},
      {"$(MSDAOPath)", root + "/Common Files/Microsoft Shared/DAO/"},
      {"/abs/dir", "/abs/dir"},
      {"rel/dir", "/opt/kit/rel/dir"},
      {"$(Nothing)/x", "/opt/kit/$(Nothing)/x"},
      {"$(AppPath", "/opt/kit/$(AppPath"},
  };
  for (const Case& c : cases) EXPECT_EQ(r.wizard->list().ResolveDirMacro(c.text), c.dir) << c.text;
  // Outside an installing run nothing is written; changes in the registry are followed.
  EXPECT_FALSE(r.registry.GetValue(reg::Hive::kLocalMachine,
                                   "SOFTWARE\\Microsoft\\Shared Tools\\DAO", "Path"));
  r.registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                      "ProgramFilesDir", reg::Value::Sz("/usr/local/programs"));
  EXPECT_EQ(r.wizard->list().ResolveDirMacro("$(ProgramFiles)"), "/usr/local/programs/");
  r.registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                      "ProgramFilesDir", reg::Value::Sz(""));
  EXPECT_EQ(r.wizard->list().ResolveDirMacro("$(ProgramFiles)"), "/");
  r.registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\Microsoft\\Shared Tools\\DAO", "Path",
                      reg::Value::Sz("/dao/lib/DAO350.DLL"));
  EXPECT_EQ(r.wizard->list().ResolveDirMacro("$(MSDAOPath)"), "/dao/lib/");
  // With no CommonFilesDir the common system files go to the system directory itself.
  r.registry.SetValue(reg::Hive::kLocalMachine, "SOFTWARE\\Microsoft\\Windows\\CurrentVersion",
                      "CommonFilesDir", reg::Value::Sz(""));
  EXPECT_EQ(r.wizard->list().ResolveDirMacro("$(CommonFiles)"), "/root/windows/");
  EXPECT_EQ(r.wizard->list().ResolveDirMacro("$(CommonFilesSys)"), "/root/windows/system/");
  s.install_dir.clear();
  EXPECT_EQ(r.wizard->list().ResolveDirMacro("$(AppPath)"), "?/");
}

TEST(SetupListTest, AppendLogWritesToTheCurrentComponent) {
  ListRig r;
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\n[A]\n");
  r.session->current_component = 1;
  r.wizard->list().AppendLog("CreateDir", "/opt/kit");
  r.wizard->list().AppendLog("Note", "/src/x nicht gefunden");
  EXPECT_EQ(r.C(1).log, "Install_CreateDir=/opt/kit\r\nInstall_Note=/src/x nicht gefunden\r\n");
  EXPECT_EQ(r.C(0).log, "");
}

TEST(SetupListTest, InvalidLineShowsTheMessageAndAborts) {
  ListRig r;
  r.Answer("Ungültige Zeile", "OK");
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\n[A]\n[B]\n");
  r.C(0).installed = "*";
  r.C(2).installed = "*";
  const int code =
      ExitCodeOf([&] { r.wizard->list().SplitFileLine("1,,a,,$(AppPath),,,1/1/99,1"); });
  EXPECT_EQ(code, kestrin::kExitAborted);
  ASSERT_EQ(r.shown().size(), 1u);
  // It names the list that was read and the rule the line breaks.
  EXPECT_EQ(r.shown()[0], "Kit: " + r.SourceDir() +
                              "setup.lst | Ungültige Zeile in Setup-Informationsdatei! | "
                              "Bereich:   | 1,,a,,$(AppPath),,,1/1/99,1 | "
                              "(empty source or destination name)");
  // Undone from the highest component down, only those installed in this run.
  EXPECT_EQ(r.steps.calls, (std::vector<std::string>{"remove 2 0", "remove 0 0"}));
}

TEST(SetupListTest, UnreadableDriveOffersRetry) {
  ListRig r;
  r.Answer("Kann Laufwerk nicht lesen", "Abbrechen");
  r.Answer("Ungültige Zeile", "OK");
  r.Read(InstallMode::kInstall, "[Setup]\nTitle=Kit\n");
  r.session->install_dir = "/opt/kit/";
  r.toolkit.free_bytes["/mnt/cd"] = -1;
  const int code =
      ExitCodeOf([&] { r.wizard->list().SplitFileLine("1,,a,a,/mnt/cd/x,,,1/1/99,1"); });
  EXPECT_EQ(code, kestrin::kExitAborted);
  ASSERT_EQ(r.shown().size(), 2u);
  EXPECT_EQ(r.shown()[0],
            "Kit: Gerät nicht bereit | Kann Laufwerk nicht lesen /mnt/cd/x/ | Bitte stellen Sie "
            "sicher, daß das Laufwerk geschlossen und die Diskette formatiert und fehlerfrei ist");
  // A readable one passes.
  const FileLine f = r.wizard->list().SplitFileLine("1,,a,a,/opt/kit/x,,,1/1/99,1");
  EXPECT_EQ(f.dest_dir, "/opt/kit/x/");
}

// ---- the installation record ----

struct RecordRig : ListRig {
  std::string Record() { return ReadFile(target / "setup.lst"); }
  void Write() {
    const base::Result<void> written = wizard->list().WriteInstallRecord();
    ASSERT_TRUE(written) << base::MessageOf(written);
  }
};

constexpr char kSourceList[] =
    "[BootSetup]\n"
    "  Title=Boot  \n"
    "Install_Old=1\n"
    "\n"
    "[Setup]\n"
    "Title=Kit\n"
    "DefaultDir=%T\n"
    "File1=1,,a.bin,a.bin,$(AppPath),,,1/2/2020,1000\n"
    "InstallSource=/old/\n"
    "Installed=01.01.2001\n"
    "Install_PrivateFile=/old/a.bin\n"
    "[Viewer]\n"
    "CDSetup=ask\n"
    "File1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,10\n"
    "[Client]\n"
    "File1=1,,c.bin,c.bin,$(AppPath),,,1/2/2020,10\n";

TEST(InstallRecordTest, FirstInstallationLayout) {
  RecordRig r;
  r.Read(InstallMode::kInstall, kSourceList);
  r.session->source_dir = r.SourceDir();
  r.session->install_dir = r.TargetDir();
  r.C(0).installed = "*";
  r.session->current_component = 0;
  r.wizard->list().AppendLog("CreateDir", r.target.string());
  r.C(1).installed = "*";
  r.session->current_component = 1;
  r.wizard->list().AppendLog("PrivateFile", r.TargetDir() + "v.bin");
  ASSERT_TRUE(r.form().cd_setup.enabled);
  r.session->form.cd_setup.checked = true;
  r.Write();
  EXPECT_EQ(r.Record(),
            r.Expand("[BootSetup]\r\n"
                     "Title=Boot\r\n"
                     "\r\n"
                     "[Setup]\r\n"
                     "Title=Kit\r\n"
                     "DefaultDir=%T\r\n"
                     "File1=1,,a.bin,a.bin,$(AppPath),,,1/2/2020,1000\r\n"
                     "InstallSource=%S/\r\n"
                     "InstallCD=True\r\n"
                     "Installed=05.03.2024\r\n"
                     "Install_PrivateFile=/old/a.bin\r\n"  // read like any entry
                     "Install_CreateDir=%T\r\n"
                     "\r\n"
                     "[Viewer]\r\n"
                     "CDSetup=ask\r\n"
                     "File1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,10\r\n"
                     "Installed=05.03.2024\r\n"
                     "Install_PrivateFile=%T/v.bin\r\n"
                     "\r\n"
                     "[Client]\r\n"
                     "File1=1,,c.bin,c.bin,$(AppPath),,,1/2/2020,10\r\n"
                     "\r\n"));
  EXPECT_FALSE(std::filesystem::exists(r.target / "~setup.tmp"));
}

TEST(InstallRecordTest, RoundTripsByteForByte) {
  RecordRig r;
  r.Read(InstallMode::kInstall, kSourceList);
  r.session->source_dir = r.SourceDir();
  r.session->install_dir = r.TargetDir();
  r.C(0).installed = "*";
  r.C(2).installed = "*";
  r.session->current_component = 2;
  r.wizard->list().AppendLog("SharedFile", "/root/windows/system/c.dll");
  r.wizard->list().AppendLog("Note", "c.bin: Aus alter Installation übernommen");
  r.Write();
  const std::string first = r.Record();

  // Maintenance reads the record and writes it again unchanged.
  RecordRig m;
  WriteFile(m.target / "setup.lst", first);
  m.session->mode = InstallMode::kModify;
  m.session->install_dir = m.TargetDir();
  ASSERT_FALSE(m.wizard->list().ReadSetupList(m.TargetDir() + "setup.lst"));
  // The record named the first rig's target; keep to this rig's.
  m.session->install_dir = m.TargetDir();
  m.Write();
  EXPECT_EQ(m.Record(), first);
}

TEST(InstallRecordTest, RemovedComponentKeepsOnlyItsDefinition) {
  RecordRig r;
  r.TargetRecord(
      "[Setup]\r\nTitle=Kit\r\nDefaultDir=%T\r\nInstallSource=/src/\r\nInstalled=01.02.2023\r\n"
      "Install_CreateDir=%T\r\n\r\n"
      "[Viewer]\r\nFile1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,10\r\nInstalled=01.02.2023\r\n"
      "Install_PrivateFile=%T/v.bin\r\n\r\n");
  r.session->mode = InstallMode::kModify;
  ASSERT_FALSE(r.wizard->list().ReadSetupList(r.TargetDir() + "setup.lst"));
  ASSERT_EQ(r.C(1).installed, "01.02.2023");
  // What removal leaves of the component.
  r.C(1).installed.clear();
  r.C(1).log.clear();
  r.Write();
  EXPECT_EQ(r.Record(),
            r.Expand("\r\n[Setup]\r\nTitle=Kit\r\nDefaultDir=%T\r\nInstallSource=/src/\r\n"
                     "Installed=01.02.2023\r\nInstall_CreateDir=%T\r\n\r\n"
                     "[Viewer]\r\nFile1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,10\r\n\r\n"));
}

TEST(InstallRecordTest, UpdateKeepsWhatTheNewListNoLongerNames) {
  RecordRig r;
  r.TargetRecord(
      "[Setup]\r\nTitle=Kit\r\nDefaultDir=%T\r\nInstallSource=/src/\r\nInstalled=01.02.2023\r\n"
      "Install_CreateDir=%T\r\n\r\n"
      "[Viewer]\r\nFile1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,10\r\nInstalled=01.02.2023\r\n"
      "Install_PrivateFile=%T/v.bin\r\n\r\n"
      "[Old]\r\nFile1=1,,o.bin,o.bin,$(AppPath),,,1/2/2020,10\r\nInstalled=01.02.2023\r\n"
      "Install_PrivateFile=%T/o.bin\r\n\r\n"
      "[Gone]\r\nFile1=1,,g.bin,g.bin,$(AppPath),,,1/2/2020,10\r\n\r\n");
  // The newer source list: Viewer up to date, Client new and left out, Neu installed now.
  r.SourceList(
      "[Setup]\nTitle=Kit\nDefaultDir=%T\n"
      "[Viewer]\nFile1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,10\n"
      "[Client]\nFile1=1,,c.bin,c.bin,$(AppPath),,,5/2/2024,10\n"
      "[Neu]\nFile1=1,,n.bin,n.bin,$(AppPath),,,5/2/2024,10\n");
  r.session->mode = InstallMode::kExisting;
  r.session->install_dir = r.TargetDir();
  r.session->source_dir = r.SourceDir();
  r.session->previous = {{"Setup", "01.02.2023", "", ""},
                         {"Viewer", "01.02.2023", "", ""},
                         {"Old", "01.02.2023", "", ""},
                         {"Gone", "", "", ""}};
  ASSERT_FALSE(r.wizard->list().ReadSetupList(r.SourceDir() + "setup.lst"));
  r.C(1).update_state = 0;
  r.C(2).update_state = -1;
  r.C(3).update_state = -1;
  r.C(3).installed = "*";
  r.session->current_component = 3;
  r.wizard->list().AppendLog("PrivateFile", r.TargetDir() + "n.bin");
  r.Write();
  EXPECT_EQ(r.Record(),
            r.Expand("\r\n[Setup]\r\nTitle=Kit\r\nDefaultDir=%T\r\nInstallSource=/src/\r\n"
                     "Installed=01.02.2023\r\nInstall_CreateDir=%T\r\n\r\n"
                     "[Viewer]\r\nFile1=1,,v.bin,v.bin,$(AppPath),,,1/2/2020,10\r\n"
                     "Installed=01.02.2023\r\nInstall_PrivateFile=%T/v.bin\r\n\r\n"
                     "[Client]\r\nFile1=1,,c.bin,c.bin,$(AppPath),,,5/2/2024,10\r\n\r\n"
                     "[Neu]\r\nFile1=1,,n.bin,n.bin,$(AppPath),,,5/2/2024,10\r\n"
                     "Installed=05.03.2024\r\nInstall_PrivateFile=%T/n.bin\r\n\r\n"
                     "[Old]\r\nFile1=1,,o.bin,o.bin,$(AppPath),,,1/2/2020,10\r\n"
                     "Installed=01.02.2023\r\nInstall_PrivateFile=%T/o.bin\r\n\r\n"));
}

TEST(InstallRecordTest, FailedWriteKeepsTheOldRecord) {
  RecordRig r;
  const std::string old = "[Setup]\r\nTitle=Kit\r\nDefaultDir=%T\r\nInstalled=01.02.2023\r\n\r\n";
  r.TargetRecord(old);
  r.session->mode = InstallMode::kModify;
  ASSERT_FALSE(r.wizard->list().ReadSetupList(r.TargetDir() + "setup.lst"));
  std::filesystem::create_directories(r.target / "~setup.tmp");  // cannot be written as a file
  const base::Result<void> written = r.wizard->list().WriteInstallRecord();
  ASSERT_FALSE(written);
  // The user knows the record, not the temporary file, and learns why it failed.
  EXPECT_EQ(written.error().message, "Kann Datei nicht schreiben:\n" + r.TargetDir() +
                                         "setup.lst\n" + std::strerror(EISDIR));
  EXPECT_EQ(written.error().code, EISDIR);
  EXPECT_EQ(r.Record(), r.Expand(old));
}

}  // namespace
}  // namespace kestrin_test
