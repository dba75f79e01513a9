#include <gtest/gtest.h>

#include <sys/statvfs.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "support/temp_system_root.h"
#include "sysroot/system_root.h"
#include "toolkit/system_toolkit.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

TEST(SystemToolkitTest, FreeSpaceAndDriveOfMissingDirectories) {
  kit_test::TempSystemRoot root;
  SystemToolkit toolkit;
  const std::string missing = (root.path() / "not" / "yet").string();
  const FreeSpace space = toolkit.DiskSpaceFree(missing);
  ASSERT_TRUE(space.ok);
  struct statvfs info {};
  ASSERT_EQ(statvfs(root.path().c_str(), &info), 0);
  // Measured at the nearest existing parent, in 64 bits (more than 4 GiB is no problem).
  EXPECT_NEAR(static_cast<double>(space.bytes),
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
  toolkit.RunAndWait("sh -c 'sleep 0.05; echo > \"" + mark.string() + "\"'", 1);
  EXPECT_TRUE(fs::exists(mark));
  EXPECT_GT(pumps, 0);                        // window events ran while it waited
  toolkit.RunAndWait("/no/such/program", 1);  // returns at once
  EXPECT_FALSE(toolkit.StartProgram({"/no/such/program"}));
}

TEST(SystemToolkitTest, ShellFolderAndLinks) {
  kit_test::TempSystemRoot root;
  SystemToolkit toolkit;
  ASSERT_TRUE(toolkit.CreateShellFolder("Video Kit"));
  EXPECT_TRUE(fs::is_directory(sysroot::SystemRoot::ProgramMenuDir() / "Video Kit"));
  ASSERT_TRUE(toolkit.CreateShellLink("Video Kit", "Sender 'neu'", "/opt/kit/sender",
                                      "--device 0 \"a b\""));
  const fs::path link =
      sysroot::SystemRoot::ProgramMenuDir() / "Video Kit" / "Sender 'neu'.desktop";
  std::ifstream in(link);
  std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("Name=Sender 'neu'\n"), std::string::npos);
  EXPECT_NE(text.find("Exec=/opt/kit/sender --device 0 \"a b\"\n"), std::string::npos);
  EXPECT_EQ(text.find("Icon="), std::string::npos);  // no icon beside the program
  EXPECT_TRUE(toolkit.RemoveShellLink("Video Kit", "Sender 'neu'"));
  EXPECT_FALSE(fs::exists(link));

  // A program with its icon beside it names the icon.
  const fs::path dir = root.path() / "kit";
  fs::create_directories(dir);
  std::ofstream(dir / "client.png") << "png";
  ASSERT_TRUE(toolkit.CreateShellLink("Video Kit", "Client", (dir / "client").string(), ""));
  std::ifstream with_icon(sysroot::SystemRoot::ProgramMenuDir() / "Video Kit" / "Client.desktop");
  text.assign(std::istreambuf_iterator<char>(with_icon), std::istreambuf_iterator<char>());
  EXPECT_NE(text.find("\nIcon=" + (dir / "client.png").string() + "\n"), std::string::npos) << text;
  EXPECT_NE(toolkit.SelfRegisterLibrary("/no/such/lib.so"), 0);
}

}  // namespace
}  // namespace kestrin
