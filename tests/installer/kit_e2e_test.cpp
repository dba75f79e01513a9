// The kit on itself, end to end and unattended: its own installation source installed with its
// own answer file; the installed library registered, the shortcuts made, the installed sender
// and client showing each other frames; an update with Client changed and Proxy's file missing
// from the source, aborted at that file and leaving the machine as it was; an update in which
// only Client is newer; and the uninstall entry's command removing everything, leaving the
// system root as before but for what a removal keeps on purpose.
#include <gtest/gtest.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <wordexp.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "e2e/client_e2e_support.h"
#include "installer/copy_rig.h"
#include "installer/desktop_validate.h"
#include "installer/kit_rig.h"
#include "steps/setup_session.h"
#include "steps/version_rule.h"
#include "toolkit/desktop_menu.h"
#include "toolkit/system_toolkit.h"
#include "video/video_lib.h"

namespace kestrin_test {
namespace {

namespace fs = std::filesystem;

constexpr char kUninstallKey[] =
    "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall\\VideoKit";
constexpr char kProductKey[] = "Software\\Ostrevo\\VideoKit";
const char* const kProgIds[] = {video::kProgIdVideoCapture, video::kProgIdVideoShow,
                                video::kProgIdFrameControl, video::kProgIdConstantRate,
                                video::kProgIdCodec,        video::kProgIdCommand};

// The section [name] of a record, up to the next one.
std::string Section(const std::string& record, const std::string& name) {
  const size_t begin = record.find("[" + name + "]");
  if (begin == std::string::npos) return "";
  const size_t end = record.find("\r\n[", begin);
  return record.substr(begin, end == std::string::npos ? end : end + 2 - begin);
}

// The paths in which two snapshots' files differ.
std::vector<std::string> ChangedPaths(const RootSnapshot& a, const RootSnapshot& b) {
  std::vector<std::string> out;
  for (const auto& [path, entry] : a.files)
    if (!b.files.count(path) || b.files.at(path) != entry) out.push_back(path);
  for (const auto& [path, entry] : b.files)
    if (!a.files.count(path)) out.push_back(path);
  return out;
}

// The words of a shell command line, as a shell would split and unquote them.
std::vector<std::string> ShellWords(const std::string& command) {
  wordexp_t w{};
  std::vector<std::string> words;
  if (wordexp(command.c_str(), &w, WRDE_NOCMD | WRDE_UNDEF) != 0) return words;
  for (size_t i = 0; i < w.we_wordc; ++i) words.push_back(w.we_wordv[i]);
  wordfree(&w);
  return words;
}

class KitE2eTest : public ::testing::Test {
 protected:
  KitE2eTest() : dir(r.root.path() / "Meine Programme" / "VideoKit") {}

  std::string Record() const { return ReadFile(dir / "setup.lst"); }

  // The installed sender on the test pattern and the installed client asking it for a stream,
  // both started in the installation directory: the client shows the frames, the sender serves
  // them to it.
  void ShowFrames() {
    const int device = e2e::TestPatternDevice();  // through the installed library's classes
    const int sender_port = e2e::FreePorts(1);
    e2e::KitProcess sender((dir / "sender").string(),
                           {"--device", std::to_string(device), "--codec", "MJPG", "--stats",
                            "--port", std::to_string(sender_port)},
                           dir.string());
    ASSERT_TRUE(e2e::WaitForCodecReport(sender_port, std::chrono::seconds(20)))
        << "the installed sender did not come up";
    e2e::KitProcess client(
        (dir / "client").string(),
        {"--connect", "127.0.0.1:" + std::to_string(sender_port), "--rate", "20000000", "--stats",
         "--first-port", std::to_string(e2e::FreePorts(2))},
        dir.string());
    const std::optional<std::string> shown = client.WaitLine(e2e::ShownAtLeast(30));
    ASSERT_TRUE(shown) << "the installed client shows no frames";
    EXPECT_GT(e2e::Number(*shown, "stamped").value_or(0), 0) << *shown;
    EXPECT_TRUE(sender.WaitLine(
        [](const std::string& l) {
          return l.starts_with("StatusZeile2: ") && l.find(", Puffer:") != std::string::npos;
        },
        std::chrono::seconds(20), true))
        << "the installed sender shows no receiver";
  }

  KitRun r;
  fs::path dir;  // the installation directory, with a blank in its path
};

TEST_F(KitE2eTest, InstallRunUpdateAndRemoveTheKit) {
  // The build's own library registered in the root, as the build registers it: the kit's
  // installation takes its classes over, and removing the kit gives them back.
  const std::string build_library = (kit_test::BuildDir() / "lib" / "libvideo.so").string();
  ASSERT_EQ(kestrin::SystemToolkit().SelfRegisterLibrary(build_library), 0);
  const RootSnapshot before = r.Snap();

  // Installed with the source's own answer file, into a directory of our choice.
  ASSERT_EQ(r.Install("directory " + dir.string() + "\n"), kestrin::kExitFinished)
      << r.process.Output();
  for (const std::string& name : KitFiles()) EXPECT_TRUE(fs::exists(dir / name)) << name;

  // The registry: the uninstall entry, the product path, the classes at the installed library.
  const std::optional<std::string> uninstall =
      r.registry.GetString(reg::Hive::kLocalMachine, kUninstallKey, "UninstallString");
  ASSERT_TRUE(uninstall);
  EXPECT_EQ(r.registry.GetString(reg::Hive::kLocalMachine, kUninstallKey, "DisplayName"),
            "VideoKit");
  const std::vector<std::string> command = ShellWords(*uninstall);
  EXPECT_EQ(command, (std::vector<std::string>{(dir / "setup").string(), dir.string()}))
      << *uninstall;
  EXPECT_EQ(r.registry.GetString(reg::Hive::kCurrentUser, kProductKey, "Path"), dir.string());
  for (const char* prog_id : kProgIds) {
    const std::optional<std::string> clsid =
        r.registry.GetString(reg::Hive::kClassesRoot, std::string(prog_id) + "\\CLSID", "");
    ASSERT_TRUE(clsid) << prog_id;
    EXPECT_EQ(
        r.registry.GetString(reg::Hive::kClassesRoot, "CLSID\\" + *clsid + "\\InprocServer32", ""),
        (dir / "libvideo.so").string())
        << prog_id;
  }

  // The program folder is a submenu of the desktop's menu, with a valid desktop entry per
  // program, each starting the installed program and naming its icon installed beside it.
  for (const fs::path& file : {*kestrin::DesktopMenu::DirectoryFile("VideoKit"),
                               *kestrin::DesktopMenu::MergeFile("VideoKit")})
    EXPECT_TRUE(fs::is_regular_file(file)) << file;
  for (const char* program : {"Sender", "Client", "Proxy"}) {
    const fs::path file = *kestrin::DesktopMenu::EntryFile("VideoKit", program);
    EXPECT_EQ(DesktopFileValidate(file), "") << file;
    const std::string entry = ReadFile(file);
    EXPECT_NE(entry.find("\nName=VideoKit " + std::string(program) + "\n"), std::string::npos)
        << entry;
    std::string lower = program;
    lower[0] = static_cast<char>(std::tolower(lower[0]));
    EXPECT_NE(entry.find("Exec="), std::string::npos) << entry;
    EXPECT_NE(entry.find((dir / lower).string()), std::string::npos) << entry;
    EXPECT_NE(entry.find("\nIcon=" + (dir / (lower + ".png")).string() + "\n"), std::string::npos)
        << entry;
    EXPECT_TRUE(fs::is_regular_file(dir / (lower + ".png"))) << lower;
  }

  ShowFrames();
  if (HasFatalFailure()) return;

  // An update whose source has a newer Client and a newer Proxy without its program: Client
  // and Proxy are removed, Client installed anew, and the copy of Proxy fails and is answered
  // Abbrechen. The removed files, shortcuts and registrations come back, the record unchanged.
  const RootSnapshot installed = r.Snap();
  const std::string record = Record();
  const fs::path broken = r.root.path() / "quelle-kaputt";
  KitRun::NewerSource(broken, {"client", "proxy"}, {"proxy"});
  ASSERT_EQ(r.process.Run(UpdateAnswers(dir, "answer Kann Datei nicht öffnen => Abbrechen\n"),
                          broken.string()),
            kestrin::kExitAborted)
      << r.process.Output();
  EXPECT_NE(r.process.Output().find("Kann Datei nicht öffnen: | " + (broken / "proxy").string()),
            std::string::npos)
      << r.process.Output();
  const RootSnapshot aborted = r.Snap();
  EXPECT_EQ(installed, aborted) << SnapshotDiff(installed, aborted);
  EXPECT_EQ(Record(), record);

  // An update from a source in which only Client is newer reinstalls only Client.
  const fs::path newer = r.root.path() / "quelle-neu";
  KitRun::NewerSource(newer, {"client"});
  const int next_year = kestrin::FileDateOf(std::time(nullptr)).year + 1;
  ASSERT_EQ(r.process.Run(UpdateAnswers(dir), newer.string()), kestrin::kExitFinished)
      << r.process.Output();
  const RootSnapshot updated = r.Snap();
  const std::string client_rel = fs::relative(dir / "client", r.root.path()).string();
  const std::string record_rel = fs::relative(dir / "setup.lst", r.root.path()).string();
  // Client's file and its shortcut (removed and made anew), and the record: nothing else.
  const std::string client_entry =
      fs::relative(*kestrin::DesktopMenu::EntryFile("VideoKit", "Client"), r.root.path()).string();
  EXPECT_EQ(ChangedPaths(installed, updated),
            (std::vector<std::string>{client_rel, record_rel, client_entry}))
      << SnapshotDiff(installed, updated);
  EXPECT_EQ(installed.local_machine, updated.local_machine);
  EXPECT_EQ(installed.current_user, updated.current_user);
  EXPECT_EQ(ReadFile(dir / "client"), ReadFile(KitSource() / "client"));
  EXPECT_EQ(fs::last_write_time(dir / "client"), fs::last_write_time(newer / "client"));
  for (const char* unchanged : {"Setup", "Sender", "Proxy", "Beispielfilm"})
    EXPECT_EQ(Section(Record(), unchanged), Section(record, unchanged)) << unchanged;
  EXPECT_NE(Section(Record(), "Client").find("1/2/" + std::to_string(next_year)), std::string::npos)
      << Record();

  // The uninstall entry's command, unattended: the launcher copies kestrin into the Windows
  // directory and starts that copy with -setup; it does not wait, so this process adopts the
  // orphaned installer to wait for it.
  ASSERT_EQ(command.size(), 2u);
  ASSERT_EQ(::prctl(PR_SET_CHILD_SUBREAPER, 1), 0);
  const std::string answers = r.process.AnswerFile(
      "expect-page Picture_UnInstall\nuninstall-all\nexpect-page Picture_Fertig\nnext\n");
  const pid_t launcher = r.process.StartProgram(command[0], {"--answers", answers, command[1]});
  EXPECT_EQ(KestrinProcess::Wait(launcher), 1);
  int status = 0;
  const pid_t installer = ::waitpid(-1, &status, 0);
  ::prctl(PR_SET_CHILD_SUBREAPER, 0);
  ASSERT_GT(installer, 0) << "the launcher started no installer";
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == kestrin::kExitFinished)
      << r.process.Output();

  // As before, with the exceptions a removal makes on purpose, each named here:
  RootSnapshot expected = before;
  const RootSnapshot after = r.Snap();
  // - the launcher's copy of kestrin in the Windows directory;
  ASSERT_TRUE(after.files.count("windows/kestrin")) << SnapshotDiff(before, after);
  EXPECT_EQ(ReadFile(r.root.path() / "windows" / "kestrin"), ReadFile(KitSource() / "kestrin"));
  expected.files["windows/kestrin"] = after.files.at("windows/kestrin");
  // - the type library, made anew by the build's library as it registers itself again (the
  //   same bytes);
  ASSERT_TRUE(after.files.count("windows/system/VideoLib.tlb")) << SnapshotDiff(before, after);
  const auto without_time = [](std::string entry) {  // mode, size, time, hash
    const size_t time = entry.find(' ', entry.find(' ') + 1);
    return entry.erase(time, entry.find(' ', time + 1) - time);
  };
  EXPECT_EQ(without_time(after.files.at("windows/system/VideoLib.tlb")),
            without_time(before.files.at("windows/system/VideoLib.tlb")));
  expected.files["windows/system/VideoLib.tlb"] = after.files.at("windows/system/VideoLib.tlb");
  // - the remembered directory, the product key's "Path".
  reg::KeyNode user = reg::ParseHive(before.current_user, "HKCU");
  user.CreatePath(kProductKey).SetValue("Path", reg::Value::Sz(dir.string()));
  expected.current_user = reg::WriteHive(user);
  EXPECT_EQ(expected, after) << SnapshotDiff(expected, after);
}

}  // namespace
}  // namespace kestrin_test
