#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "installer/desktop_validate.h"
#include "support/temp_system_root.h"
#include "sysroot/system_root.h"
#include "toolkit/desktop_menu.h"
#include "toolkit/system_toolkit.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

TEST(SystemToolkitTest, FreeSpaceAndDriveOfMissingDirectories) {
  kit_test::TempSystemRoot root;
  SystemToolkit toolkit;
  const std::string missing = (root.path() / "not" / "yet").string();
  const base::Result<int64_t> space = toolkit.DiskSpaceFree(missing);
  ASSERT_TRUE(space) << base::MessageOf(space);
  struct statvfs info {};
  ASSERT_EQ(statvfs(root.path().c_str(), &info), 0);
  // Measured at the nearest existing parent, in 64 bits (more than 4 GiB is no problem).
  EXPECT_NEAR(static_cast<double>(*space),
              static_cast<double>(info.f_bavail) * static_cast<double>(info.f_frsize),
              64.0 * 1024 * 1024);
  EXPECT_EQ(toolkit.DriveOf(missing), toolkit.DriveOf(root.path().string()));
  EXPECT_EQ(NearestExistingDir(missing), root.path().string());
  EXPECT_EQ(NearestExistingDir("/"), "/");
  EXPECT_EQ(toolkit.GetWinPlatform() & 1, 1);  // NT
  EXPECT_EQ(toolkit.GetWinPlatform() & 2, 0);
  EXPECT_TRUE(toolkit.IsNTWithNewShell());
  EXPECT_EQ(toolkit.GetLongPathName("/a/B c"), "/a/B c");
}

TEST(SystemToolkitTest, TempDirOrder) {
  const char* old_tmp = std::getenv("TMP");
  const char* old_temp = std::getenv("TEMP");
  const std::string saved_tmp = old_tmp ? old_tmp : "", saved_temp = old_temp ? old_temp : "";
  setenv("TMP", "/var/Tmp1", 1);
  setenv("TEMP", "/var/tmp2/", 1);
  EXPECT_EQ(TempDir(), "/var/Tmp1/");
  unsetenv("TMP");
  EXPECT_EQ(TempDir(), "/var/tmp2/");
  unsetenv("TEMP");
  EXPECT_EQ(TempDir(), "/tmp/");
  if (old_tmp) setenv("TMP", saved_tmp.c_str(), 1);
  if (old_temp) setenv("TEMP", saved_temp.c_str(), 1);
}

TEST(SystemToolkitTest, CommandWordsAsAShellSplitsThem) {
  struct Case {
    const char* line;
    std::vector<std::string> words;
  } cases[] = {
      {"prog a  b", {"prog", "a", "b"}},
      {"  \"/opt/mein kit/run\" -x", {"/opt/mein kit/run", "-x"}},
      {"a 'b c' \"d \\\"e\\\"\" f\\ g", {"a", "b c", "d \"e\"", "f g"}},
      {"x''y \"\"", {"xy", ""}},
      {"'$(OS)' \\$HOME", {"$(OS)", "$HOME"}},
      {"", {}},
  };
  for (const Case& c : cases) EXPECT_EQ(SplitCommandWords(c.line), c.words) << c.line;
  EXPECT_EQ(SplitCommandWords("a 'open"), std::nullopt);
  EXPECT_EQ(SplitCommandWords("a \"open"), std::nullopt);
}

TEST(SystemToolkitTest, RunAndWaitWaitsForTheProgram) {
  kit_test::TempSystemRoot root;
  int pumps = 0;
  SystemToolkit toolkit([&pumps] { ++pumps; });
  const fs::path mark = root.path() / "done";
  EXPECT_TRUE(toolkit.RunAndWait("sh -c 'sleep 0.05; echo > \"" + mark.string() + "\"'", 1));
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_GT(pumps, 0);  // window events ran while it waited
  const base::Result<void> missing = toolkit.RunAndWait("/no/such/program", 1);
  ASSERT_FALSE(missing);  // returns at once, with the system's reason
  EXPECT_EQ(missing.error().code, ENOENT);
  EXPECT_EQ(toolkit.RunAndWait("a \"open", 1).error().message, "unvollständige Befehlszeile");
  EXPECT_FALSE(toolkit.StartProgram({"/no/such/program"}));
}

std::string ReadAll(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A folder is a submenu of the freedesktop menu, a shortcut an entry in the user's
// applications directory (XDG_DATA_HOME is the test root's own); removal takes every file the
// kit wrote and leaves the user's own menu files.
TEST(SystemToolkitTest, ShellFolderAndLinksOnTheDesktopMenu) {
  kit_test::TempSystemRoot root;
  SystemToolkit toolkit;
  const fs::path data = root.path() / "xdg" / "data";
  const fs::path config = root.path() / "xdg" / "config";
  ASSERT_EQ(DesktopMenu::ApplicationsDir(), data / "applications");
  const fs::path user_entry = data / "applications" / "mine.desktop";
  const fs::path user_menu = config / "menus" / "applications-merged" / "mine.menu";
  fs::create_directories(user_menu.parent_path());
  fs::create_directories(user_entry.parent_path());
  std::ofstream(user_menu) << "<Menu/>";
  std::ofstream(user_entry) << "[Desktop Entry]\n";

  ASSERT_TRUE(toolkit.CreateShellFolder("VideoKit"));
  const fs::path directory = data / "desktop-directories" / "videokit-VideoKit.directory";
  const fs::path merge = config / "menus" / "applications-merged" / "videokit-VideoKit.menu";
  EXPECT_EQ(kestrin_test::DesktopFileValidate(directory), "");
  const fs::path dir = root.path() / "kit";
  fs::create_directories(dir);
  std::ofstream(dir / "sender.png") << "png";
  ASSERT_TRUE(toolkit.CreateShellLink("VideoKit", "Sender", (dir / "sender").string(),
                                      "--device 0 \"a b\""));
  ASSERT_TRUE(toolkit.CreateShellLink("VideoKit", "VideoKit Client 'neu'", "/opt/kit/client", ""));
  const fs::path sender = data / "applications" / "videokit-VideoKit-Sender.desktop";
  const fs::path client = *DesktopMenu::EntryFile("VideoKit", "VideoKit Client 'neu'");
  for (const fs::path& entry : {sender, client})
    EXPECT_EQ(kestrin_test::DesktopFileValidate(entry), "") << entry;
  EXPECT_EQ(ReadAll(sender),
            "[Desktop Entry]\nType=Application\nName=VideoKit Sender\n"
            "Comment=Startet Sender (VideoKit)\nExec=" +
                (dir / "sender").string() + " --device 0 \"a b\"\nPath=" + dir.string() +
                "\nTerminal=false\nCategories=AudioVideo;Video;\n"
                "StartupWMClass=sender\nIcon=" +
                (dir / "sender.png").string() + "\n");
  EXPECT_NE(ReadAll(client).find("\nName=VideoKit Client 'neu'\n"), std::string::npos);
  EXPECT_EQ(ReadAll(client).find("Icon="), std::string::npos);  // no icon beside the program
  EXPECT_EQ(ReadAll(merge),
            "<!DOCTYPE Menu PUBLIC \"-//freedesktop//DTD Menu 1.0//EN\"\n"
            " \"http://www.freedesktop.org/standards/menu-spec/menu-1.0.dtd\">\n"
            "<Menu>\n  <Name>Applications</Name>\n  <Menu>\n    <Name>VideoKit</Name>\n"
            "    <Directory>videokit-VideoKit.directory</Directory>\n    <Include>\n"
            "      <Filename>" +
                sender.filename().string() + "</Filename>\n      <Filename>" +
                client.filename().string() + "</Filename>\n    </Include>\n  </Menu>\n</Menu>\n");
  EXPECT_TRUE(toolkit.ShellLinkExists("VideoKit", "Sender"));

  EXPECT_FALSE(toolkit.RemoveShellFolder("VideoKit"));  // it still holds shortcuts
  EXPECT_TRUE(toolkit.RemoveShellLink("VideoKit", "Sender"));
  EXPECT_FALSE(fs::exists(sender));
  EXPECT_TRUE(toolkit.RemoveShellLink("VideoKit", "VideoKit Client 'neu'"));
  EXPECT_TRUE(toolkit.RemoveShellFolder("VideoKit"));
  for (const fs::path& gone : {client, directory, merge, directory.parent_path()})
    EXPECT_FALSE(fs::exists(gone)) << gone;
  EXPECT_EQ(ReadAll(user_entry), "[Desktop Entry]\n");
  EXPECT_EQ(ReadAll(user_menu), "<Menu/>");
  EXPECT_NE(toolkit.SelfRegisterLibrary("/no/such/lib.so"), 0);
}

}  // namespace
}  // namespace kestrin
