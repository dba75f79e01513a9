#include <gtest/gtest.h>

#include <filesystem>

#include "support/temp_system_root.h"
#include "wizard/select_path.h"

namespace kestrin {
namespace {

namespace fs = std::filesystem;

TEST(SelectPathTest, SplitsIntoExistingPrefixAndRest) {
  kit_test::TempSystemRoot root;
  const std::string base = root.path().string();
  fs::create_directories(root.path() / "opt" / "b");
  fs::create_directories(root.path() / "opt" / "a");
  fs::create_directories(root.path() / "opt" / ".hidden");
  struct Case {
    std::string handed, directory, rest, text;
  } cases[] = {
      {base + "/opt/kit/sub", base + "/opt", "kit/sub", base + "/opt/kit/sub"},
      {base + "/opt/kit/", base + "/opt", "kit/", base + "/opt/kit"},
      {base + "/opt", base + "/opt", "", base + "/opt"},
      {base + "/opt/", base + "/opt", "", base + "/opt"},
      {"  " + base + "/opt/a  ", base + "/opt/a", "", base + "/opt/a"},
      {"/", "/", "", "/"},
      {"/no-such-dir-here/x", "/", "no-such-dir-here/x", "/no-such-dir-here/x"},
  };
  for (const Case& c : cases) {
    SelectPath s(c.handed);
    EXPECT_EQ(s.directory(), c.directory) << c.handed;
    EXPECT_EQ(s.rest(), c.rest) << c.handed;
    EXPECT_EQ(s.text(), c.text) << c.handed;
  }
  SelectPath s(base + "/opt/kit");
  EXPECT_EQ(s.Subdirectories(), (std::vector<std::string>{"a", "b"}));
  s.ChangeDirectory(base + "/opt/b");
  EXPECT_EQ(s.text(), base + "/opt/b/kit");  // the missing rest stays
  s.ChangeDrive("/");
  EXPECT_EQ(s.text(), "/kit");
  EXPECT_EQ(s.drive(), "/");
}

TEST(SelectPathTest, AcceptAndCancel) {
  SelectPath s("/");
  s.SetText("  /opt/kit/  ");
  EXPECT_EQ(s.Accept(), "/opt/kit");
  s.SetText("/");
  EXPECT_EQ(s.Accept(), "/");
  EXPECT_EQ(SelectPath::Cancel(), "");
  const auto drives = SelectPath::Drives();
  ASSERT_FALSE(drives.empty());
  EXPECT_EQ(drives.front(), "/");
  EXPECT_EQ(SelectPath::DriveOf("/"), "/");
}

}  // namespace
}  // namespace kestrin
