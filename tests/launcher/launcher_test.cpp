#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "launcher/launcher.h"
#include "support/temp_system_root.h"
#include "sysroot/system_root.h"

namespace launcher {
namespace {

namespace fs = std::filesystem;

std::string Read(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// The default rights include execution, so a script written this way can be started. The unnamed
// stream is closed at the end of its statement, so the text is on disk before the rights are set.
void Write(const fs::path& path, const std::string& text, fs::perms perms = fs::perms::owner_all) {
  fs::create_directories(path.parent_path());
  std::ofstream(path, std::ios::binary | std::ios::trunc) << text;
  fs::permissions(path, perms);
}

TEST(LaunchPlanTest, ArgumentSourceTargetAndCommand) {
  struct Case {
    std::string command_line, cwd, windows;
    std::string argument, source, target;
  } cases[] = {
      {"", "/opt/prog", "/root/windows", "/opt/prog", "/opt/prog/kestrin", "/root/windows/kestrin"},
      {"/opt/prog/", "/", "/root/windows/", "/opt/prog/", "/opt/prog/kestrin",
       "/root/windows/kestrin"},
      {"/opt/mein prog", "/", "/w", "/opt/mein prog", "/opt/mein prog/kestrin", "/w/kestrin"},
      {"", "/", "/w", "/", "/kestrin", "/w/kestrin"},
      // The copy starts in "/": a relative directory must still name the same place there.
      {"kit/", "/opt", "/w", "/opt/kit/", "/opt/kit/kestrin", "/w/kestrin"},
  };
  for (const Case& c : cases) {
    const LaunchPlan plan = PlanLaunch(c.command_line, c.cwd, c.windows);
    EXPECT_EQ(plan.argument, c.argument);
    EXPECT_EQ(plan.source, c.source);
    EXPECT_EQ(plan.target, c.target);
    EXPECT_EQ(plan.argv, (std::vector<std::string>{c.target, "-setup", c.argument}));
  }
  // An answer file goes on to the installer, named in full since the copy starts in "/".
  EXPECT_EQ(PlanLaunch("/opt/kit", "/home/u", "/w", "antworten.txt").argv,
            (std::vector<std::string>{"/w/kestrin", "--answers", "/home/u/antworten.txt", "-setup",
                                      "/opt/kit"}));
  EXPECT_EQ(
      PlanLaunch("/opt/kit", "/", "/w", "/a/b.txt").argv,
      (std::vector<std::string>{"/w/kestrin", "--answers", "/a/b.txt", "-setup", "/opt/kit"}));
}

TEST(CopyProgramTest, ReplacesALargerOldCopyEntirely) {
  kit_test::TempSystemRoot root;
  const fs::path source = root.path() / "prog" / "kestrin";
  const fs::path target = root.path() / "windows" / "kestrin";
  std::string content;
  // As 7 is odd, the pattern runs through all 256 byte values, zero among them, before it repeats.
  // A copy that handled the program as text would fail.
  for (int i = 0; i < 3000; ++i) content += static_cast<char>(i * 7);  // several blocks
  Write(source, content);
  // The old file is longer than the new 3000 bytes, so remains would show if it were not cut off
  // first. It also lacks the right to execute, which the copy has to set.
  Write(target, std::string(10000, 'x'), fs::perms::owner_read | fs::perms::owner_write);
  ASSERT_TRUE(CopyProgram(source, target));
  EXPECT_EQ(Read(target), content);
  EXPECT_TRUE((fs::status(target).permissions() & fs::perms::owner_exec) != fs::perms::none);
}

TEST(CopyProgramTest, NothingIsCopiedWhenEitherSideCannotBeOpened) {
  kit_test::TempSystemRoot root;
  const fs::path target = root.path() / "windows" / "kestrin";
  Write(target, "old");
  // The source has to be opened before the target is emptied; otherwise a missing source would
  // destroy the copy that is already there.
  EXPECT_FALSE(CopyProgram((root.path() / "missing" / "kestrin").string(), target));
  EXPECT_EQ(Read(target), "old");
  Write(root.path() / "prog" / "kestrin", "new");
  // The directory for the target does not exist, and the copy fails rather than creating it.
  EXPECT_FALSE(CopyProgram(root.path() / "prog" / "kestrin", root.path() / "no" / "dir" / "x"));
  // A file is never copied onto itself (that would empty it).
  EXPECT_FALSE(CopyProgram(target, target));
  EXPECT_EQ(Read(target), "old");
}

// The launcher program started as the uninstall entry starts it.
struct Launched {
  // Stays -1 if the launcher did not end by itself, for instance after a signal.
  int code = -1;
  std::string arguments;  // what the started installer received, one line
};

// With starts set to false no installer is expected, and the wait for a trace that would never
// come is left out.
Launched RunSetup(const kit_test::TempSystemRoot& root, const std::vector<std::string>& args,
                  const fs::path& cwd, bool starts = true) {
  const fs::path out = root.path() / "started.txt";
  // A trace from an earlier run would end the waiting loop at once and be taken for the new one.
  fs::remove(out);
  const std::string program = (kit_test::BuildDir() / "bin" / "setup").string();
  Launched result;
  const pid_t pid = fork();
  if (pid == 0) {
    // The child leaves with _exit so that it never runs the test program's own cleanup. The codes
    // 99 and 98 tell a failed chdir or execv from the launcher's 1.
    if (chdir(cwd.c_str()) != 0) _exit(99);
    // The variable passes from the launcher to the installer it starts, which learns from it where
    // to write the trace.
    setenv("KIT_STARTED_FILE", out.c_str(), 1);
    std::vector<char*> argv{const_cast<char*>(program.c_str())};
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(program.c_str(), argv.data());
    _exit(98);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  result.code = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
  if (!starts) return result;
  // The launcher does not wait for the installer; wait here for its trace.
  for (int i = 0; i < 500 && !fs::exists(out); ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  // The script renames a finished file into place, so the line should be complete once the file
  // exists; this second wait of up to one second makes sure of its end before reading.
  for (int i = 0; i < 100 && Read(out).find('\n') == std::string::npos; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  result.arguments = Read(out);
  return result;
}

// A stand-in installer that writes the arguments it got and its own path.
const char kFakeKestrin[] =
    "#!/bin/sh\nprintf '%s|' \"$0\" \"$@\" > \"$KIT_STARTED_FILE.tmp\"\n"
    "echo >> \"$KIT_STARTED_FILE.tmp\"\nmv \"$KIT_STARTED_FILE.tmp\" \"$KIT_STARTED_FILE\"\n";

TEST(LauncherProgramTest, StartsTheCopyWithTheDirectory) {
  kit_test::TempSystemRoot root;
  const fs::path install = root.path() / "Mein Kit";
  Write(install / "kestrin", kFakeKestrin);
  const std::string windows = sysroot::SystemRoot::WindowsDir().string();

  const Launched named = RunSetup(root, {install.string()}, "/");
  EXPECT_EQ(named.code, 1);
  EXPECT_EQ(named.arguments, windows + "/kestrin|-setup|" + install.string() + "|\n");
  EXPECT_EQ(Read(windows + "/kestrin"), kFakeKestrin);

  const Launched slash = RunSetup(root, {install.string() + "/"}, "/");
  EXPECT_EQ(slash.code, 1);
  EXPECT_EQ(slash.arguments, windows + "/kestrin|-setup|" + install.string() + "/|\n");

  const Launched here = RunSetup(root, {}, install);
  EXPECT_EQ(here.code, 1);
  EXPECT_EQ(here.arguments, windows + "/kestrin|-setup|" + install.string() + "|\n");

  const Launched answered = RunSetup(root, {"--answers", "a.txt", install.string()}, install);
  EXPECT_EQ(answered.code, 1);
  EXPECT_EQ(answered.arguments, windows + "/kestrin|--answers|" + install.string() +
                                    "/a.txt|-setup|" + install.string() + "|\n");
}

TEST(LauncherProgramTest, ExitCodeIsOneInEveryCase) {
  kit_test::TempSystemRoot root;
  // Nothing to copy and nothing to start.
  EXPECT_EQ(RunSetup(root, {(root.path() / "empty").string()}, "/", false).code, 1);
  // An unknown option gets no exit code of its own; it ends like a directory without a program.
  EXPECT_EQ(RunSetup(root, {"--help"}, "/", false).code, 1);
}

}  // namespace
}  // namespace launcher
