/*
 * Drives the registry through its public calls and checks the hive files underneath. Each test has
 * its own temporary system root, and a registry made without a directory follows whichever root is
 * current, even one set up after the object. The local machine and the current user each have a
 * file, while the classes root is a branch of the first. A change reads the hive, alters the tree
 * and writes it back as one step, which the concurrent tests depend on. Errors must leave the file
 * as it was.
 */
#include "registry/registry.h"

#include <sys/wait.h>
#include <unistd.h>

#include <fstream>
#include <iterator>
#include <thread>

#include <gtest/gtest.h>

#include "support/temp_system_root.h"

namespace reg {
namespace {

// Returns the exact bytes, or an empty string if the file cannot be opened.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Replaces the whole content without going through the registry, which lets a test plant a damaged
// hive. The stream creates no directories, so the folder must already exist.
void WriteFile(const std::filesystem::path& file, const std::string& text) {
  std::ofstream(file, std::ios::binary) << text;
}

class RegistryTest : public ::testing::Test {
 protected:
  // Must stay ahead of registry_: the root is then set up before the registry is constructed and
  // taken down after it is destroyed.
  kit_test::TempSystemRoot root_;
  Registry registry_;
};

TEST_F(RegistryTest, KeysAndValuesOfEveryType) {
  EXPECT_FALSE(registry_.KeyExists(Hive::kCurrentUser, "Software\\Ostrevo"));
  // One call creates the missing levels too, so "Software\Ostrevo" exists afterwards, but in this
  // hive alone.
  registry_.CreateKey(Hive::kCurrentUser, "Software\\Ostrevo\\Kit");
  EXPECT_TRUE(registry_.KeyExists(Hive::kCurrentUser, "Software\\Ostrevo"));
  EXPECT_TRUE(registry_.KeyExists(Hive::kCurrentUser, "Software\\Ostrevo\\Kit"));
  EXPECT_FALSE(registry_.KeyExists(Hive::kLocalMachine, "Software\\Ostrevo"));

  const std::string key = "Software\\Ostrevo\\Kit";
  std::vector<uint8_t> bytes = {0, 1, 0xfe, 0xff};
  registry_.SetValue(Hive::kCurrentUser, key, "Path", Value::Sz("/opt/kit"));
  // The top bit is set, so a value passed through a signed number on its way to the file and back
  // would be noticed.
  registry_.SetValue(Hive::kCurrentUser, key, "Count", Value::Dword(0xdeadbeef));
  registry_.SetValue(Hive::kCurrentUser, key, "Blob", Value::Binary(bytes));
  registry_.SetValue(Hive::kCurrentUser, key, "", Value::Sz("default"));
  EXPECT_EQ(registry_.GetString(Hive::kCurrentUser, key, "Path"), "/opt/kit");
  EXPECT_EQ(registry_.GetDword(Hive::kCurrentUser, key, "Count"), 0xdeadbeefu);
  EXPECT_EQ(registry_.GetValue(Hive::kCurrentUser, key, "Blob"), Value::Binary(bytes));
  EXPECT_EQ(registry_.GetString(Hive::kCurrentUser, key, ""), "default");
  // The typed getters do not convert: asking for the wrong type gives nullopt, the same answer as
  // for a missing value. GetValue tells the two apart.
  EXPECT_EQ(registry_.GetString(Hive::kCurrentUser, key, "Count"), std::nullopt);
  EXPECT_EQ(registry_.GetDword(Hive::kCurrentUser, key, "Path"), std::nullopt);
  EXPECT_EQ(registry_.GetValue(Hive::kCurrentUser, key, "Missing"), std::nullopt);
  // Values are listed in the order they were first set, and the default value appears as an empty
  // name.
  EXPECT_EQ(registry_.ValueNames(Hive::kCurrentUser, key),
            (std::vector<std::string>{"Path", "Count", "Blob", ""}));

  // Overwriting changes the data and type but keeps the value's place.
  registry_.SetValue(Hive::kCurrentUser, key, "Path", Value::Dword(7));
  EXPECT_EQ(registry_.GetDword(Hive::kCurrentUser, key, "Path"), 7u);
  EXPECT_EQ(registry_.ValueNames(Hive::kCurrentUser, key).front(), "Path");

  EXPECT_TRUE(registry_.DeleteValue(Hive::kCurrentUser, key, "Count"));
  // Deleting something that is not there returns false instead of throwing, whether the value or
  // the whole key is missing.
  EXPECT_FALSE(registry_.DeleteValue(Hive::kCurrentUser, key, "Count"));
  EXPECT_FALSE(registry_.DeleteValue(Hive::kCurrentUser, "No\\Such", "Count"));
  EXPECT_EQ(registry_.ValueNames(Hive::kCurrentUser, key),
            (std::vector<std::string>{"Path", "Blob", ""}));

  registry_.CreateKey(Hive::kCurrentUser, "Software\\Ostrevo\\Other");
  registry_.CreateKey(Hive::kCurrentUser, "Software\\Ostrevo\\Alpha");
  // Subkeys keep their order of creation and are not sorted, so "Alpha" comes last.
  EXPECT_EQ(registry_.SubKeys(Hive::kCurrentUser, "Software\\Ostrevo"),
            (std::vector<std::string>{"Kit", "Other", "Alpha"}));
  // A missing key gives an empty list, just like a key without subkeys. KeyExists is the call that
  // tells them apart.
  EXPECT_TRUE(registry_.SubKeys(Hive::kCurrentUser, "Software\\Nothing").empty());

  // Deleting takes subkeys and values along.
  EXPECT_TRUE(registry_.DeleteKey(Hive::kCurrentUser, "Software\\Ostrevo"));
  EXPECT_FALSE(registry_.DeleteKey(Hive::kCurrentUser, "Software\\Ostrevo"));
  EXPECT_FALSE(registry_.KeyExists(Hive::kCurrentUser, key));
  EXPECT_TRUE(registry_.KeyExists(Hive::kCurrentUser, "Software"));
  // The empty path means the hive's root, which cannot be deleted. That is an error and not a
  // plain false.
  EXPECT_THROW(registry_.DeleteKey(Hive::kCurrentUser, ""), RegistryError);
}

TEST_F(RegistryTest, NamesIgnoreCaseAndKeepTheirCase) {
  // One backslash at either end of a path is ignored, so this is the same key as
  // "Software\MixedCase".
  registry_.SetValue(Hive::kLocalMachine, "\\Software\\MixedCase\\", "Path", Value::Sz("a"));
  EXPECT_TRUE(registry_.KeyExists(Hive::kLocalMachine, "SOFTWARE\\mixedcase"));
  EXPECT_EQ(registry_.GetString(Hive::kLocalMachine, "software\\MIXEDCASE", "PATH"), "a");
  // Writing under another spelling finds the existing value and replaces its data. The first
  // spelling stays, as the lists below show.
  registry_.SetValue(Hive::kLocalMachine, "SOFTWARE\\MIXEDCASE", "pAtH", Value::Sz("b"));
  registry_.CreateKey(Hive::kLocalMachine, "software\\mixedcase");
  // The empty path lists the top of the hive. Three spellings of "Software" have been used to
  // write by now, and one key must result.
  EXPECT_EQ(registry_.SubKeys(Hive::kLocalMachine, ""), (std::vector<std::string>{"Software"}));
  EXPECT_EQ(registry_.SubKeys(Hive::kLocalMachine, "Software"),
            (std::vector<std::string>{"MixedCase"}));
  EXPECT_EQ(registry_.ValueNames(Hive::kLocalMachine, "Software\\MixedCase"),
            (std::vector<std::string>{"Path"}));
  EXPECT_EQ(registry_.GetString(Hive::kLocalMachine, "Software\\MixedCase", "Path"), "b");
  // Only ASCII letters fold: "Ä" and "ä" are different names.
  registry_.CreateKey(Hive::kLocalMachine, "Ä");
  EXPECT_FALSE(registry_.KeyExists(Hive::kLocalMachine, "ä"));
}

TEST_F(RegistryTest, MalformedKeyPathsAreRefused) {
  // The paths hold an empty component, a control character and a NUL. The last needs an explicit
  // length of 3, because a view made from the literal alone would end at the NUL.
  for (std::string_view bad :
       std::initializer_list<std::string_view>{"a\\\\b", "a\\\tb", std::string_view("a\0b", 3)}) {
    EXPECT_THROW(registry_.CreateKey(Hive::kLocalMachine, bad), RegistryError) << bad;
    EXPECT_THROW(registry_.KeyExists(Hive::kLocalMachine, bad), RegistryError) << bad;
  }
  // The limit applies to one name, not the whole path: 256 characters in a single component are
  // too many.
  EXPECT_THROW(registry_.CreateKey(Hive::kLocalMachine, std::string(256, 'k')), RegistryError);
  // The path is checked before anything is written, so not even an empty hive file appears.
  EXPECT_FALSE(std::filesystem::exists(registry_.HiveFile(Hive::kLocalMachine)));
}

TEST_F(RegistryTest, ClassesRootIsSoftwareClassesOfLocalMachine) {
  registry_.SetValue(Hive::kClassesRoot, "VIDEO.CodecCtrl.1\\CLSID", "", Value::Sz("{1234}"));
  EXPECT_EQ(
      registry_.GetString(Hive::kLocalMachine, "Software\\Classes\\VIDEO.CodecCtrl.1\\CLSID", ""),
      "{1234}");
  EXPECT_EQ(registry_.SubKeys(Hive::kClassesRoot, ""),
            (std::vector<std::string>{"VIDEO.CodecCtrl.1"}));
  // Both roots share one file, so a lock on or damage to that file concerns both.
  EXPECT_EQ(registry_.HiveFile(Hive::kClassesRoot), registry_.HiveFile(Hive::kLocalMachine));
  EXPECT_TRUE(registry_.DeleteKey(Hive::kClassesRoot, "VIDEO.CodecCtrl.1"));
  // Inside the local machine hive this is the ordinary key Software\Classes, yet as a root it
  // cannot be deleted. It also stays when its last subkey goes.
  EXPECT_THROW(registry_.DeleteKey(Hive::kClassesRoot, ""), RegistryError);
  EXPECT_TRUE(registry_.KeyExists(Hive::kLocalMachine, "Software\\Classes"));
}

TEST_F(RegistryTest, ChangesPersistAcrossInstancesAndFollowTheSystemRoot) {
  registry_.SetValue(Hive::kLocalMachine, "Software\\Kit", "Version", Value::Dword(3));
  registry_.SetValue(Hive::kCurrentUser, "Software\\Kit", "Path", Value::Sz("/x"));
  EXPECT_EQ(registry_.HiveFile(Hive::kLocalMachine), root_.path() / "registry" / "HKLM.reg");
  EXPECT_EQ(registry_.HiveFile(Hive::kCurrentUser), root_.path() / "registry" / "HKCU.reg");

  // A second object, given the directory by hand, sees the values at once: the hive file is what
  // the two have in common.
  Registry explicit_dir(root_.path() / "registry");
  EXPECT_EQ(explicit_dir.GetDword(Hive::kLocalMachine, "Software\\Kit", "Version"), 3u);
  EXPECT_EQ(explicit_dir.GetString(Hive::kCurrentUser, "Software\\Kit", "Path"), "/x");
  EXPECT_EQ(explicit_dir.GetString(Hive::kLocalMachine, "Software\\Kit", "Path"), std::nullopt);

  // A fresh system root starts empty; the hive directory is made by the first write.
  kit_test::TempSystemRoot other;
  // The new root is current from here on, and the old registry_ object must work on it without
  // being rebuilt.
  std::filesystem::remove_all(other.path() / "registry");
  EXPECT_FALSE(registry_.KeyExists(Hive::kLocalMachine, "Software\\Kit"));
  EXPECT_FALSE(registry_.DeleteKey(Hive::kLocalMachine, "Software\\Kit"));
  EXPECT_FALSE(registry_.DeleteValue(Hive::kLocalMachine, "Software\\Kit", "Version"));
  // Reads, and deletes that find nothing, write nothing, so the directory is still absent at this
  // point.
  EXPECT_FALSE(std::filesystem::exists(other.path() / "registry"));
  registry_.CreateKey(Hive::kLocalMachine, "Software");
  EXPECT_TRUE(std::filesystem::exists(other.path() / "registry" / "HKLM.reg"));
}

TEST_F(RegistryTest, EditIsOneStepAndAnExceptionWritesNothing) {
  // The callback changes a tree in memory, and the hive is written once after it returns. Both
  // keys therefore appear together or not at all.
  registry_.Edit(Hive::kLocalMachine, [](KeyNode& root) {
    root.CreatePath("A\\B").SetValue("x", Value::Dword(1));
    root.CreatePath("C").SetValue("y", Value::Sz("z"));
  });
  EXPECT_EQ(registry_.GetDword(Hive::kLocalMachine, "a\\b", "X"), 1u);
  std::string before = ReadFile(registry_.HiveFile(Hive::kLocalMachine));

  // The callback removes "A" before it throws, so a write made in spite of the exception would
  // show in the file. The exception reaches the caller with its own type.
  EXPECT_THROW(registry_.Edit(Hive::kLocalMachine,
                              [](KeyNode& root) {
                                root.RemoveChild("A");
                                throw std::runtime_error("stop");
                              }),
               std::runtime_error);
  // A tree that could not be read back is refused before anything is written.
  EXPECT_THROW(registry_.Edit(Hive::kLocalMachine,
                              [](KeyNode& root) {
                                // Pushing into children directly skips the path handling of
                                // CreatePath. A name with a backslash would read back as two
                                // levels, so writing has to refuse the tree.
                                root.RemoveChild("C");
                                root.children.push_back(KeyNode{"bad\\name", {}, {}});
                              }),
               RegistryError);
  EXPECT_EQ(ReadFile(registry_.HiveFile(Hive::kLocalMachine)), before);

  // For the classes root the callback receives the Software\Classes node instead of the hive's
  // root. Neither level existed in this hive, so Edit creates them.
  registry_.Edit(Hive::kClassesRoot, [](KeyNode& classes) { classes.Child("Ext"); });
  EXPECT_TRUE(registry_.KeyExists(Hive::kLocalMachine, "Software\\Classes\\Ext"));
}

// Two processes writing the same hive at once: every write survives the other's.
TEST_F(RegistryTest, ConcurrentProcessesLoseNoUpdate) {
  constexpr int kProcesses = 2;
  constexpr int kWrites = 200;
  std::vector<pid_t> children;
  // Both children are forked before the parent waits for either, so that their writes can overlap.
  for (int p = 0; p < kProcesses; ++p) {
    pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
      int status = 0;
      try {
        // Each child makes its own registry, so the hive file is what the processes share.
        Registry registry;
        for (int i = 0; i < kWrites; ++i)
          registry.SetValue(Hive::kLocalMachine, "Software\\Shared",
                            "p" + std::to_string(p) + "_" + std::to_string(i), Value::Dword(i));
      } catch (...) {
        status = 1;
      }
      // Ends the child without returning into the test framework or running destructors, so it
      // does not tear down the fixture it got as a copy from the parent. The status is its only
      // report.
      _exit(status);
    }
    children.push_back(pid);
  }
  for (pid_t pid : children) {
    int status = 0;
    ASSERT_EQ(waitpid(pid, &status, 0), pid);
    // A child killed by a signal has no exit status, so both parts are needed.
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  std::vector<std::string> names = registry_.ValueNames(Hive::kLocalMachine, "Software\\Shared");
  // The names differ by process and counter, p0_0 to p1_199, which makes 400. If one process wrote
  // back a tree it had read before the other's change, names would be missing.
  EXPECT_EQ(names.size(), static_cast<std::size_t>(kProcesses * kWrites));
  for (int p = 0; p < kProcesses; ++p)
    for (int i = 0; i < kWrites; ++i)
      EXPECT_EQ(registry_.GetDword(Hive::kLocalMachine, "Software\\Shared",
                                   "p" + std::to_string(p) + "_" + std::to_string(i)),
                static_cast<uint32_t>(i));
}

// Threads of one process exclude each other the same way (each call locks on its own).
TEST_F(RegistryTest, ConcurrentThreadsLoseNoUpdate) {
  constexpr int kThreads = 2;
  constexpr int kWrites = 50;
  std::vector<std::thread> threads;
  // The number is captured by value, because the loop changes it while the threads run. Each
  // thread has its own registry, so a lock held inside one object could not keep them apart.
  for (int t = 0; t < kThreads; ++t)
    threads.emplace_back([t] {
      Registry registry;
      for (int i = 0; i < kWrites; ++i)
        registry.SetValue(Hive::kCurrentUser, "Shared",
                          "t" + std::to_string(t) + "_" + std::to_string(i), Value::Dword(i));
    });
  // The count is taken after both threads have ended, when 2 times 50 names must be there.
  for (std::thread& thread : threads) thread.join();
  EXPECT_EQ(registry_.ValueNames(Hive::kCurrentUser, "Shared").size(),
            static_cast<std::size_t>(kThreads * kWrites));
}

// A damaged hive is reported with file and line, by readers and writers alike, and never
// replaced.
TEST_F(RegistryTest, DamagedHiveIsReportedAndLeftAlone) {
  struct Case {
    std::string text;
    std::string where;
  };
  const std::string header = "VIDEOKIT REGISTRY HIVE 1\n";
  const std::vector<Case> cases = {
      {"", ":1: "},
      {"REGEDIT4\n", ":1: "},
      {"VIDEOKIT REGISTRY HIVE 9\nEND\n", ":1: "},
      {header + "\n[Software]\n\"a\"=sz:\"unterminated\nEND\n", ":4: "},
      {header + "[Software]\n\"a\"=dword:12\nEND\n", ":3: "},
      {header + "[Software]\n\"a\"=hex:01,0g\nEND\n", ":3: "},
      {header + "[Software]\n\"a\"=sz:\"x\"\n\"A\"=sz:\"y\"\nEND\n", ":4: "},
      {header + "[Software]\n[software]\nEND\n", ":3: "},
      {header + "\"a\"=sz:\"x\"\nEND\n", ":2: "},
      {header + "[Software]\n\"a\"=sz:\"x\"\n", ":3: "},  // cut off before END
      {header + "[Software]\ngarbage\nEND\n", ":3: "},
      {header + "END\n[Software]\n", ":3: "},
  };
  const std::filesystem::path file = registry_.HiveFile(Hive::kLocalMachine);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    // Plants the damage afresh for each case, so no case depends on what the one before left
    // behind.
    WriteFile(file, c.text);
    const std::string expected = file.string() + c.where;
    auto expect_error = [&](const std::function<void()>& call) {
      try {
        call();
        ADD_FAILURE() << "no error";
      } catch (const RegistryError& e) {
        // Searching backwards from position 0 can match only at the start, so this tests that the
        // message begins with the file and line. The wording after that is left open.
        EXPECT_EQ(std::string(e.what()).rfind(expected, 0), 0u) << e.what();
      }
    };
    expect_error([&] { registry_.KeyExists(Hive::kLocalMachine, "Software"); });
    // The classes root lives in the same file, so reading through it must report the same damage.
    expect_error([&] { registry_.GetValue(Hive::kClassesRoot, "x", "y"); });
    expect_error(
        [&] { registry_.SetValue(Hive::kLocalMachine, "Software", "b", Value::Dword(1)); });
    expect_error([&] { registry_.CreateKey(Hive::kLocalMachine, "New"); });
    expect_error([&] { registry_.DeleteKey(Hive::kLocalMachine, "Software"); });
    // Even an edit that changes nothing has to fail, because the hive is parsed before the
    // callback gets its tree.
    expect_error([&] { registry_.Edit(Hive::kLocalMachine, [](KeyNode&) {}); });
    expect_error([&] { registry_.ImportRegText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\New]\n"); });
    // After seven failed calls, four of them direct changes, the planted text must be unchanged
    // byte for byte.
    EXPECT_EQ(ReadFile(file), c.text);
  }
  // The other hive is a file of its own and keeps working.
  registry_.SetValue(Hive::kCurrentUser, "Software", "ok", Value::Dword(1));
  EXPECT_EQ(registry_.GetDword(Hive::kCurrentUser, "Software", "ok"), 1u);
}

}  // namespace
}  // namespace reg
