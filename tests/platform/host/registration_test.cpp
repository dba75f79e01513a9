// Self-registration of a control library: every entry a control class needs, nothing when the
// type library cannot be registered, and unregistering takes back what registering wrote.
#include <sys/wait.h>

#include <cstdio>
#include <fstream>

#include <gtest/gtest.h>

#include "com/server_module.h"
#include "host/control_host.h"
#include "registry/registry.h"
#include "support/temp_system_root.h"
#include "support/test_control/test_interfaces.h"
#include "sysroot/system_root.h"

namespace {

// Keys under this root are stored in the local machine hive below Software\Classes, which is why
// the unregister test compares that hive's file.
constexpr auto kClasses = reg::Hive::kClassesRoot;

// A file that cannot be opened reads as an empty string, with no error.
std::string ReadFile(const std::filesystem::path& p) {
  std::ifstream in(p);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(RegistrationTest, WritesEveryEntryOfTheClass) {
  // Comes before registering and before any lookup, because the hives and the system directory are
  // found through the current system root.
  kit_test::TempSystemRoot root;
  ASSERT_EQ(host::RegisterServer(TEST_CONTROL_LIBRARY, true), com::kOk);
  reg::Registry r;
  const std::string lib = std::filesystem::absolute(TEST_CONTROL_LIBRARY).string();
  const std::string clsid = testlib::kClsid.ToString();
  const std::string key = "CLSID\\" + clsid;
  // An empty name means the key's default value. Numbers are stored as decimal strings, so the
  // flags 0x20491 are expected as "132241".
  struct Entry {
    std::string key, name, value;
  } entries[] = {
      {key, "", "Test Control"},
      {key + "\\ProgID", "", testlib::kProgId},
      {key + "\\InprocServer32", "", lib},
      {key + "\\InprocServer32", "ThreadingModel", "Apartment"},
      {key + "\\ToolboxBitmap32", "", lib + ", 1"},
      {key + "\\MiscStatus", "", "0"},
      {key + "\\MiscStatus\\1", "", std::to_string(0x20491)},
      {key + "\\TypeLib", "", testlib::kLibId.ToString()},
      {key + "\\Version", "", "1.0"},
      {testlib::kProgId, "", "Test Control"},
      {std::string(testlib::kProgId) + "\\CLSID", "", clsid},
      {"TypeLib\\" + testlib::kLibId.ToString() + "\\1.0", "", "Test library"},
      {"Interface\\" + testlib::_DTest::kIid.ToString(), "", "_DTest"},
      {"Interface\\" + testlib::_DTestEvents::kIid.ToString(), "", "_DTestEvents"},
  };
  // A missing entry comes back as nullopt, which is unequal to any string, so it fails here with
  // its key and name and the loop goes on.
  for (const auto& e : entries)
    EXPECT_EQ(r.GetString(kClasses, e.key, e.name), e.value) << e.key << " " << e.name;
  EXPECT_TRUE(r.KeyExists(kClasses, key + "\\Control"));
  EXPECT_FALSE(r.KeyExists(kClasses, key + "\\Insertable"));

  // The type library text describes the members from the class's own table.
  const std::string tlb = ReadFile(sysroot::SystemRoot::SystemDir() / "TestLib.tlb");
  EXPECT_NE(tlb.find("[id(3), readonly] property long Twice();"), std::string::npos) << tlb;
  EXPECT_NE(tlb.find("method BSTR Echo(short n, BSTR s);"), std::string::npos) << tlb;
  EXPECT_NE(tlb.find("[default, source] dispinterface _DTestEvents;"), std::string::npos);
}

// The library's entry point only gives a code; regsvr names the damage of the hive, file and
// line, and writes nothing over it.
TEST(RegistrationTest, RegsvrNamesTheDamageOfAHive) {
  kit_test::TempSystemRoot root;
  sysroot::SystemRoot::EnsureLayout();
  const std::filesystem::path hive = reg::Registry().HiveFile(reg::Hive::kLocalMachine);
  std::filesystem::create_directories(hive.parent_path());
  const std::string damaged = "VIDEOKIT REGISTRY HIVE 1\n[Software]\n\"v\"=sz:\"a\\x00b\"\nEND\n";
  std::ofstream(hive) << damaged;
  const std::string command = std::string(REGSVR_PROGRAM) + " " + TEST_CONTROL_LIBRARY + " 2>&1";
  FILE* out = popen(command.c_str(), "r");
  ASSERT_NE(out, nullptr);
  std::string text;
  char buffer[512];
  while (size_t n = fread(buffer, 1, sizeof buffer, out)) text.append(buffer, n);
  const int status = pclose(out);
  EXPECT_EQ(WEXITSTATUS(status), 1) << text;
  EXPECT_NE(text.find("damaged hive " + hive.string() + ":3: NUL byte in string"),
            std::string::npos)
      << text;
  EXPECT_EQ(ReadFile(hive), damaged);
}

TEST(RegistrationTest, NoClassWhenTheTypeLibraryCannotBeRegistered) {
  kit_test::TempSystemRoot root;
  // The system directory is a plain file, so the type library cannot be written there.
  std::filesystem::remove_all(sysroot::SystemRoot::SystemDir());
  // The directory has to go first, since a file cannot be created over it. The temporary stream
  // closes at the end of the statement, before registering starts.
  std::ofstream(sysroot::SystemRoot::SystemDir()) << "in the way";
  EXPECT_EQ(host::RegisterServer(TEST_CONTROL_LIBRARY, true), com::kSelfRegTypeLib);
  reg::Registry r;
  // Both ways to find the class, by id and by program name, must be absent, so the failure leaves
  // no half-registered class.
  EXPECT_FALSE(r.KeyExists(kClasses, "CLSID\\" + testlib::kClsid.ToString()));
  EXPECT_FALSE(r.KeyExists(kClasses, testlib::kProgId));
}

TEST(RegistrationTest, UnregisterTakesBackWhatRegisterWrote) {
  kit_test::TempSystemRoot root;
  reg::Registry r;
  r.SetValue(kClasses, "Other\\Key", "kept", reg::Value::Dword(1));
  // Unregistering must leave these shared parent keys standing. Creating them first puts them in
  // both snapshots.
  for (const char* standing : {"CLSID", "Interface", "TypeLib"}) r.CreateKey(kClasses, standing);
  const std::string before = ReadFile(r.HiveFile(reg::Hive::kLocalMachine));

  ASSERT_EQ(host::RegisterServer(TEST_CONTROL_LIBRARY, true), com::kOk);
  // Shows that registering changed the hive, so the later comparison cannot pass just because
  // nothing was written.
  ASSERT_NE(ReadFile(r.HiveFile(reg::Hive::kLocalMachine)), before);
  ASSERT_EQ(host::RegisterServer(TEST_CONTROL_LIBRARY, false), com::kOk);
  EXPECT_EQ(ReadFile(r.HiveFile(reg::Hive::kLocalMachine)), before);
  EXPECT_FALSE(std::filesystem::exists(sysroot::SystemRoot::SystemDir() / "TestLib.tlb"));
  // A second unregistration finds no type library.
  EXPECT_EQ(host::RegisterServer(TEST_CONTROL_LIBRARY, false), com::kSelfRegTypeLib);
}

}  // namespace
