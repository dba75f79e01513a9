#include <fstream>
#include <functional>
#include <iterator>

#include <gtest/gtest.h>

#include "registry/reg_script.h"
#include "registry/registry.h"
#include "support/temp_system_root.h"

namespace reg {
namespace {

// Binary mode keeps the bytes as they are on disk, so two results are equal only if the files'
// contents are.
std::string ReadFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

class RegImportTest : public ::testing::Test {
 public:  // the case tables check through a reference
  // Writes to both hives so that their files exist before a test takes snapshots, and leaves
  // values and a subkey for scripts to change or delete.
  void SetUp() override {
    registry_.SetValue(Hive::kLocalMachine, "Software\\Old", "Keep", Value::Sz("k"));
    registry_.SetValue(Hive::kLocalMachine, "Software\\Old\\Sub", "Gone", Value::Dword(1));
    registry_.SetValue(Hive::kCurrentUser, "Software\\Ostrevo\\Kit", "Path", Value::Sz("/p"));
  }
  std::optional<Value> Get(Hive hive, std::string_view key, std::string_view name) {
    return registry_.GetValue(hive, key, name);
  }

  // Declared before registry_ because members are constructed in order and destroyed in reverse:
  // the temporary root is in place for the registry's whole life.
  kit_test::TempSystemRoot root_;
  Registry registry_;
};

TEST_F(RegImportTest, AppliesEveryKindOfLine) {
  // The check gets the fixture as an argument, so the table can hold plain lambdas that look into
  // the registry after the import.
  struct Case {
    std::string text;
    std::function<void(RegImportTest&)> check;
  };
  const Hive lm = Hive::kLocalMachine, cu = Hive::kCurrentUser, cr = Hive::kClassesRoot;
  // The last two cases spell one word in two encodings: the bytes c3 bc and the single byte fc
  // must both arrive as "ü", and the byte 80 as the euro sign.
  const std::vector<Case> cases = {
      {"REGEDIT4\n\n[HKEY_LOCAL_MACHINE\\Software\\New]\n\"Name\"=\"C:\\\\dir\\\\\\\"q\\\"\"\n",
       [&](RegImportTest& t) {
         // In the script the data reads C:\\dir\\\"q\" and loses one level of escaping, giving
         // C:\dir\"q". The lookup uses "name" for a value written as "Name".
         EXPECT_EQ(t.Get(lm, "Software\\New", "name"), Value::Sz("C:\\dir\\\"q\""));
       }},
      {"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\Software\\X]\r\n"
       "@=\"default\"\r\n\"D\"=dword:0000001F\r\n",
       [&](RegImportTest& t) {
         EXPECT_EQ(t.Get(cu, "Software\\X", ""), Value::Sz("default"));
         EXPECT_EQ(t.Get(cu, "Software\\X", "D"), Value::Dword(31));
       }},
      {"REGEDIT4\n[HKEY_CLASSES_ROOT\\VIDEO.CodecCtrl.1\\CLSID]\n@=\"{abc}\"\n"
       "\"Bin\"=hex:00,01,\\\n  fe,FF\n\"Empty\"=hex:\n",
       [&](RegImportTest& t) {
         // A script's HKEY_CLASSES_ROOT section lands in the local machine hive under
         // Software\Classes.
         EXPECT_EQ(t.Get(lm, "Software\\Classes\\VIDEO.CodecCtrl.1\\CLSID", ""),
                   Value::Sz("{abc}"));
         // The backslash after "01," continues the data on the next line, whose indentation is
         // skipped. Hex digits may be of either case.
         EXPECT_EQ(t.Get(cr, "video.codecctrl.1\\clsid", "bin"), Value::Binary({0, 1, 0xfe, 0xff}));
         // "hex:" with nothing after it is a binary value of length zero, not an error and not a
         // missing value.
         EXPECT_EQ(t.Get(cr, "VIDEO.CodecCtrl.1\\CLSID", "Empty"), Value::Binary({}));
       }},
      {"REGEDIT4\n[-HKEY_LOCAL_MACHINE\\Software\\Old\\Sub]\n[HKEY_LOCAL_MACHINE\\Software\\Old]\n"
       "\"Keep\"=-\n\"NeverThere\"=-\n[-HKEY_LOCAL_MACHINE\\Never\\There]\n",
       [&](RegImportTest& t) {
         EXPECT_FALSE(t.registry_.KeyExists(lm, "Software\\Old\\Sub"));
         EXPECT_TRUE(t.registry_.KeyExists(lm, "Software\\Old"));
         EXPECT_EQ(t.Get(lm, "Software\\Old", "Keep"), std::nullopt);
         // Deleting a key that does not exist is no error, and it must not create the parent on
         // the way.
         EXPECT_FALSE(t.registry_.KeyExists(lm, "Never"));
       }},
      // Later lines win, sections create their keys, names fold case, blanks around "=".
      {"REGEDIT4\n; comment\n  [hkey_current_user\\Software\\Ostrevo\\Kit]  \n"
       "\"PATH\" = \"/new\"\n\"x\"=\"1\"\n\"X\"=dword:2\n[HKEY_CURRENT_USER\\Empty\\Key]\n",
       [&](RegImportTest& t) {
         // The planted "Path" keeps its spelling although the script says "PATH", and "x" and "X"
         // are one value listed once.
         EXPECT_EQ(t.registry_.ValueNames(cu, "Software\\Ostrevo\\Kit"),
                   (std::vector<std::string>{"Path", "x"}));
         EXPECT_EQ(t.Get(cu, "Software\\Ostrevo\\Kit", "Path"), Value::Sz("/new"));
         // The second write replaces the string "1" with a number, so the type changes too. A
         // dword needs no padding to eight digits.
         EXPECT_EQ(t.Get(cu, "Software\\Ostrevo\\Kit", "x"), Value::Dword(2));
         EXPECT_TRUE(t.registry_.KeyExists(cu, "Empty\\Key"));
       }},
      // UTF-8 with a byte-order mark, and ANSI (Windows-1252) text.
      {"\xef\xbb\xbfREGEDIT4\n[HKEY_CURRENT_USER\\U]\n\"T\"=\"Gr\xc3\xbc\xc3\x9f\x65\"\n",
       [&](RegImportTest& t) { EXPECT_EQ(t.Get(cu, "U", "T"), Value::Sz("Grüße")); }},
      {"REGEDIT4\n[HKEY_CURRENT_USER\\A]\n\"T\"=\"Gr\xfc\xdf\x65 \x80\"\n",
       [&](RegImportTest& t) { EXPECT_EQ(t.Get(cu, "A", "T"), Value::Sz("Grüße €")); }},
  };
  // The cases run on one registry without a reset in between, so each works on keys that the
  // others leave alone.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    registry_.ImportRegText(c.text);
    c.check(*this);
  }
}

TEST_F(RegImportTest, ReadsUtf16AsRegeditWritesIt) {
  std::string utf8 =
      "Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\W]\r\n\"T\"=\"Ä€𝄞\"\r\n";
  std::u16string wide =
      u"Windows Registry Editor Version 5.00\r\n\r\n[HKEY_CURRENT_USER\\W]\r\n"
      u"\"T\"=\"Ä€𝄞\"\r\n";
  // These two bytes are the byte-order mark of little-endian UTF-16, which tells the import how to
  // read the rest.
  std::string bytes = "\xff\xfe";
  for (char16_t u : wide) {
    // Low byte first: the euro sign, 20ac, is written as ac 20. The clef lies above U+FFFF and
    // takes two units, so surrogate pairs are covered as well.
    bytes += static_cast<char>(u & 0xff);
    bytes += static_cast<char>(u >> 8);
  }
  const std::filesystem::path file = root_.path() / "wide.reg";
  std::ofstream(file, std::ios::binary) << bytes;
  registry_.ImportRegFile(file);
  EXPECT_EQ(registry_.GetString(Hive::kCurrentUser, "W", "T"), "Ä€𝄞");
  // Both encodings must parse to the same result, not merely to the one value checked above.
  EXPECT_EQ(ParseRegText(bytes, ""), ParseRegText(utf8, ""));
}

// A bad line anywhere stops the whole script, with its line, before either hive is touched.
TEST_F(RegImportTest, RejectsMalformedScriptsWholeWithLine) {
  const std::string ok =
      "[HKEY_LOCAL_MACHINE\\Software\\Old]\n\"Keep\"=\"changed\"\n"
      "[HKEY_CURRENT_USER\\Software\\New]\n\"v\"=dword:1\n";
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", "line 1: expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\""},
      {"REGEDIT5\n" + ok,
       "line 1: expected \"REGEDIT4\" or \"Windows Registry Editor Version 5.00\""},
      {"REGEDIT4\n\"v\"=\"x\"\n", "line 2: value outside a key section"},
      {"REGEDIT4\n" + ok + "[HKEY_USERS\\x]\n", "line 6: unknown root key \"HKEY_USERS\""},
      {"REGEDIT4\n" + ok + "[HKEY_LOCAL_MACHINE\\x\n", "line 6: missing \"]\" after key name"},
      {"REGEDIT4\n" + ok + "[HKEY_LOCAL_MACHINE\\a\\\\b]\n", "line 6: invalid key path \"a\\\\b\""},
      {"REGEDIT4\n" + ok + "[-HKEY_CURRENT_USER]\n", "line 6: a root key cannot be deleted"},
      {"REGEDIT4\n" + ok + "[-HKEY_CLASSES_ROOT\\]\n", "line 6: a root key cannot be deleted"},
      {"REGEDIT4\n" + ok + "[-HKEY_CURRENT_USER\\x]\n\"a\"=\"b\"\n",
       "line 7: value in a section that deletes its key"},
      {"REGEDIT4\n" + ok + "\"a\"=\"unterminated\n", "line 6: unterminated string"},
      {"REGEDIT4\n" + ok + "\"a\"=\"C:\\dir\"\n", "line 6: invalid escape \"\\d\""},
      {"REGEDIT4\n" + ok + "\"a\"=\"x\" junk\n", "line 6: text after the value"},
      {"REGEDIT4\n" + ok + "\"a\"\"x\"\n", "line 6: missing \"=\" after value name"},
      {"REGEDIT4\n" + ok + "\"a\"=dword:123456789\n", "line 6: invalid dword value"},
      {"REGEDIT4\n" + ok + "\"a\"=dword:\n", "line 6: invalid dword value"},
      {"REGEDIT4\n" + ok + "\"a\"=dword:-1\n", "line 6: invalid dword value"},
      {"REGEDIT4\n" + ok + "\"a\"=hex:01,,02\n", "line 6: invalid hex data"},
      {"REGEDIT4\n" + ok + "\"a\"=hex:01,\n", "line 6: invalid hex data"},
      {"REGEDIT4\n" + ok + "\"a\"=hex:01,\\\n 123\n", "line 7: invalid hex data"},
      {"REGEDIT4\n" + ok + "\"a\"=hex:01,\\\n",
       "line 6: hex data continued past the end of the text"},
      {"REGEDIT4\n" + ok + "\"a\"=hex(2):41,00\n", "line 6: unsupported value type \"hex(2)\""},
      {"REGEDIT4\n" + ok + "\"a\"=qword:1\n", "line 6: invalid value data"},
      {"REGEDIT4\n" + ok + "junk\n", "line 6: unexpected text"},
      {"REGEDIT4\n" + ok + "\"a\"=\"x" + std::string(1, '\0') + "y\"\n",
       "line 6: NUL byte in string"},
  };
  const auto lm_file = registry_.HiveFile(Hive::kLocalMachine);
  const auto cu_file = registry_.HiveFile(Hive::kCurrentUser);
  const std::string lm_before = ReadFile(lm_file), cu_before = ReadFile(cu_file);
  for (const auto& [text, error] : cases) {
    try {
      registry_.ImportRegText(text);
      ADD_FAILURE() << "accepted: " << text;
    } catch (const RegistryError& e) {
      EXPECT_EQ(e.what(), error) << text;
    }
    EXPECT_EQ(ReadFile(lm_file), lm_before) << text;
    EXPECT_EQ(ReadFile(cu_file), cu_before) << text;
  }
  // A file's errors name the file.
  const std::filesystem::path file = root_.path() / "bad.reg";
  std::ofstream(file) << "REGEDIT4\n\n[HKEY_CURRENT_USER\\x]\n\"a\"=bad\n";
  try {
    registry_.ImportRegFile(file);
    ADD_FAILURE() << "accepted";
  } catch (const RegistryError& e) {
    EXPECT_EQ(e.what(), file.string() + ":4: invalid value data");
  }
  EXPECT_THROW(registry_.ImportRegFile(root_.path() / "missing.reg"), RegistryError);
}

// A damaged HKEY_CURRENT_USER stops an import before HKEY_LOCAL_MACHINE is written.
TEST_F(RegImportTest, DamagedSecondHiveStopsTheWholeImport) {
  const auto lm_file = registry_.HiveFile(Hive::kLocalMachine);
  const auto cu_file = registry_.HiveFile(Hive::kCurrentUser);
  std::ofstream(cu_file, std::ios::binary | std::ios::trunc) << "damaged\n";
  const std::string lm_before = ReadFile(lm_file);
  // The script names the local machine first, so an import that loaded and wrote one hive after
  // the other would have changed it before meeting the damage.
  EXPECT_THROW(
      registry_.ImportRegText("REGEDIT4\n[HKEY_LOCAL_MACHINE\\A]\n[HKEY_CURRENT_USER\\B]\n"),
      RegistryError);
  EXPECT_EQ(ReadFile(lm_file), lm_before);
  // The damaged file must also stay as it was, so that its contents are not lost to a fresh hive.
  EXPECT_EQ(ReadFile(cu_file), "damaged\n");
}

}  // namespace
}  // namespace reg
