#include <gtest/gtest.h>

#include "list/file_line.h"
#include "list/file_version.h"

// This test program carries its own version note, so reading it back is tested on a real
// binary the toolchain made.
KIT_VERSION_NOTE(3, 1, 4, 15)

namespace kestrin {
namespace {

LineContext Context() {
  LineContext c;
  c.resolve_dir = [](std::string_view text) {
    std::string dir(text);
    if (dir.rfind("$(WinSysPathSysFile)", 0) == 0) dir = "/win/system/" + dir.substr(20);
    if (dir.rfind("$(AppPath)", 0) == 0) dir = "/opt/kit/" + dir.substr(10);
    if (dir.empty() || dir[0] != '/') dir = "/opt/kit/" + dir;
    if (dir.back() != '/') dir += '/';
    return dir;
  };
  return c;
}

TEST(FileLineTest, ReadsEveryField) {
  SplitState split;
  const SplitResult r = SplitFileLine(
      " 2 , , bin/a.dll , A.DLL ,$(AppPath)lib,$(DLLSELFREGISTER),$(Shared),12/31/1999 23:59,"
      " 4096 ,1.2.3.4",
      split, Context());
  ASSERT_TRUE(r.ok()) << LineErrorText(r.error);
  const FileLine& f = r.line;
  EXPECT_EQ(f.disk, 2);
  EXPECT_EQ(f.split, "");
  EXPECT_EQ(f.source_name, "bin/a.dll");
  EXPECT_EQ(f.dest_name, "A.DLL");
  EXPECT_EQ(f.dest_dir_text, "$(AppPath)lib");
  EXPECT_EQ(f.dest_dir, "/opt/kit/lib/");
  EXPECT_EQ(f.registration, "$(DLLSELFREGISTER)");
  EXPECT_TRUE(f.shared);
  EXPECT_FALSE(f.system_file);
  EXPECT_EQ(f.date, (FileDate{12, 31, 1999, "23:59"}));
  EXPECT_EQ(f.size, 4096);
  EXPECT_TRUE(f.has_version_field);
  EXPECT_EQ(f.version, (FileVersion{1, 2, 3, 4}));
  EXPECT_FALSE(f.continuation);
}

TEST(FileLineTest, QuotedNamesKeepCommasAndBlanks) {
  SplitState split;
  const SplitResult r =
      SplitFileLine("1,,\" a, b.txt \"  ,\"c,d.txt\",,,,1/2/03,5", split, Context());
  ASSERT_TRUE(r.ok()) << LineErrorText(r.error);
  EXPECT_EQ(r.line.source_name, " a, b.txt ");
  EXPECT_EQ(r.line.dest_name, "c,d.txt");
  EXPECT_EQ(r.line.date.year, 1903);  // two digits mean 19yy
  EXPECT_EQ(r.line.dest_dir, "/opt/kit/");
}

TEST(FileLineTest, VersionField) {
  struct Case {
    const char* tail;
    bool present;
    FileVersion version;
  } cases[] = {
      {"", false, {}},
      {",", true, {0, 0, 0, 0}},
      {",1.2", true, {1, 2, 0, 0}},
      {",5", true, {5, 0, 0, 0}},
      {", 7.8.9.10", true, {7, 8, 9, 10}},
      {",1.x.3", true, {1, 0, 3, 0}},
  };
  for (const Case& c : cases) {
    SplitState split;
    const SplitResult r =
        SplitFileLine(std::string("1,,a,a,,,,1/1/2000,1") + c.tail, split, Context());
    ASSERT_TRUE(r.ok()) << c.tail;
    EXPECT_EQ(r.line.has_version_field, c.present) << c.tail;
    EXPECT_EQ(r.line.version, c.version) << c.tail;
  }
}

TEST(FileLineTest, SourceVersionComesFromTheFileWithoutField10) {
  SplitState split;
  FileLine no_field = SplitFileLine("1,,exe,x,,,,1/1/2000,1", split, Context()).line;
  FileLine empty_field = SplitFileLine("1,,exe,x,,,,1/1/2000,1,", split, Context()).line;
  FileLine missing = SplitFileLine("1,,missing,x,,,,1/1/2000,1", split, Context()).line;
  // "/proc/self/" + "exe" is this test program.
  EXPECT_EQ(SourceVersion(no_field, "/proc/self/"), (FileVersion{3, 1, 4, 15}));
  EXPECT_EQ(SourceVersion(empty_field, "/proc/self/"), (FileVersion{0, 0, 0, 0}));
  EXPECT_EQ(SourceVersion(missing, "/proc/self/"), std::nullopt);
}

TEST(FileLineTest, SplitFilesShareTheirState) {
  SplitState split;
  const auto ctx = Context();
  auto first = SplitFileLine("1,a,big.1,big.dat,$(AppPath),,,1/1/2000,10", split, ctx);
  ASSERT_TRUE(first.ok());
  EXPECT_TRUE(split.in_progress);
  EXPECT_EQ(split.dest_name, "big.dat");
  auto middle = SplitFileLine("1,b,big.2,big.dat", split, ctx);
  ASSERT_TRUE(middle.ok());
  EXPECT_TRUE(middle.line.continuation);
  EXPECT_EQ(middle.line.dest_dir, "");
  EXPECT_TRUE(split.in_progress);
  auto last = SplitFileLine("1,,big.3,big.dat,$(AppPath),,,1/1/2000,30", split, ctx);
  ASSERT_TRUE(last.ok());
  EXPECT_FALSE(split.in_progress);
  // Once ended, a continuation has nothing to continue.
  EXPECT_EQ(SplitFileLine("1,b,big.4,big.dat", split, ctx).error, LineError::kNoSplitInProgress);
  EXPECT_EQ(SplitFileLine("1,,big.4,big.dat", split, ctx).error, LineError::kNoSplitInProgress);
}

// The last part is the one with an empty field 2, also when its line ends after field 4.
TEST(FileLineTest, AShortLastPartEndsTheSplitFile) {
  SplitState split;
  const auto ctx = Context();
  ASSERT_TRUE(SplitFileLine("1,a,p1,joined.bin,$(AppPath),,,1/1/2000,10", split, ctx).ok());
  ASSERT_TRUE(SplitFileLine("1,b,p2,joined.bin", split, ctx).ok());
  const auto last = SplitFileLine("1,,p3,joined.bin", split, ctx);
  ASSERT_TRUE(last.ok());
  EXPECT_TRUE(last.line.short_last_part);
  EXPECT_FALSE(last.line.continuation);
  EXPECT_FALSE(split.in_progress);
  EXPECT_TRUE(SplitFileLine("1,,other,other.bin,$(AppPath),,,1/1/2000,1", split, ctx).ok());
}

TEST(FileLineTest, EveryInvalidLineRule) {
  struct Case {
    const char* before;  // a line that starts a split file first, or nullptr
    const char* line;
    LineError error;
  } cases[] = {
      {nullptr, "1,,,a,,,,1/1/2000,1", LineError::kEmptyName},
      {nullptr, "1,,a,,,,,1/1/2000,1", LineError::kEmptyName},
      {nullptr, "1,,\"\",a,,,,1/1/2000,1", LineError::kEmptyName},
      {nullptr, "1,,a,a", LineError::kNoSplitInProgress},
      {"1,x,p1,whole,,,,1/1/2000,1", "1,y,p2,other", LineError::kSplitNameDiffers},
      {"1,x,p1,whole,,,,1/1/2000,1", "1,,p2,other,,,,1/1/2000,1", LineError::kSplitNameDiffers},
      {nullptr, "1,,a,a,//server/share,,,1/1/2000,1", LineError::kNetworkPath},
      {nullptr, "1,,a,a,\\\\server\\share,,,1/1/2000,1", LineError::kNetworkPath},
      {nullptr, "1,,a,a,/\\server,,,1/1/2000,1", LineError::kNetworkPath},
      {nullptr, "1,,a,a,,,$(shared),1/1/2000,1", LineError::kBadShared},
      {nullptr, "1,,a,a,,,yes,1/1/2000,1", LineError::kBadShared},
      {nullptr, "1,,a,a,$(WinSysPathSysFile),,$(Shared),1/1/2000,1", LineError::kSharedSystemFile},
      {nullptr, "1,,a,a,,,,,1", LineError::kBadDate},
      {nullptr, "1,,a,a,,,,13/1/2000,1", LineError::kBadDate},
      {nullptr, "1,,a,a,,,,2/30/2000,1", LineError::kBadDate},
      {nullptr, "1,,a,a,,,,2/29/1999,1", LineError::kBadDate},
      {nullptr, "1,,a,a,,,,1/1,1", LineError::kBadDate},
      {nullptr, "1,,a,a,,,,a/b/c,1", LineError::kBadDate},
      {nullptr, "1,,a,a,,,,1/1/2000 25:00,1", LineError::kBadDate},
      {nullptr, "1,,a,a,,,", LineError::kBadDate},
      {nullptr, "1,,a,a,,,,1/1/2000,-1", LineError::kBadSize},
      {nullptr, "1,,a,a,,,,1/1/2000,2147483648", LineError::kBadSize},
      {nullptr, "1,,\"a,a,,,,1/1/2000,1", LineError::kSyntax},
      {nullptr, "1,,\"a\"b,a,,,,1/1/2000,1", LineError::kSyntax},
      {nullptr, "1,,a", LineError::kSyntax},
  };
  for (const Case& c : cases) {
    SplitState split;
    if (c.before) {
      ASSERT_TRUE(SplitFileLine(c.before, split, Context()).ok()) << c.before;
    }
    const SplitState before = split;
    const SplitResult r = SplitFileLine(c.line, split, Context());
    EXPECT_EQ(r.error, c.error) << c.line << ": " << LineErrorText(r.error);
    EXPECT_EQ(split.in_progress, before.in_progress) << c.line;  // untouched by a bad line
  }
  // An unreadable file system, as the caller judges it.
  LineContext unreadable = Context();
  unreadable.drive_readable = [](const std::string& dir) { return dir != "/opt/kit/cd/"; };
  SplitState split;
  EXPECT_EQ(SplitFileLine("1,,a,a,cd,,,1/1/2000,1", split, unreadable).error,
            LineError::kDriveUnreadable);
  EXPECT_TRUE(SplitFileLine("1,,a,a,hd,,,1/1/2000,1", split, unreadable).ok());
}

TEST(FileLineTest, DatesAcceptedAsWritten) {
  struct Case {
    const char* text;
    FileDate date;
  } cases[] = {
      {"1/2/2020", {1, 2, 2020, ""}},
      {" 02/29/2000 ", {2, 29, 2000, ""}},
      {"12/1/99 8:05:30", {12, 1, 1999, "8:05:30"}},
      {"7/4/76", {7, 4, 1976, ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(ParseFileDate(c.text), c.date) << c.text;
}

TEST(FileVersionTest, TextIsSplitAtDots) {
  EXPECT_EQ(ParseVersionText("1.2.3.4"), (FileVersion{1, 2, 3, 4}));
  EXPECT_EQ(ParseVersionText(""), (FileVersion{}));
  EXPECT_EQ(ParseVersionText("65536.1"), (FileVersion{65535, 1, 0, 0}));
  EXPECT_EQ(ParseVersionText("1.2.3.4.5"), (FileVersion{1, 2, 3, 4}));
  EXPECT_LT(ParseVersionText("1.2.3.4"), ParseVersionText("1.2.4.0"));
  EXPECT_LT(ParseVersionText("1.9"), ParseVersionText("2.0"));
  EXPECT_EQ(FileVersion::FromHalves(0x00050006, 0x00070008), (FileVersion{5, 6, 7, 8}));
  EXPECT_EQ((FileVersion{5, 6, 7, 8}).High(), 0x00050006u);
  EXPECT_EQ((FileVersion{5, 6, 7, 8}).ToString(), "5.6.7.8");
}

std::string PeWithVersion(size_t offset, uint32_t high, uint32_t low) {
  std::string bytes(offset + 64, '\0');
  bytes[0] = 'M';
  bytes[1] = 'Z';
  auto put = [&](size_t at, uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes[at + k] = static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  put(offset, 0xFEEF04BD);
  put(offset + 4, 0x00010000);
  put(offset + 8, high);
  put(offset + 12, low);
  return bytes;
}

TEST(FileVersionTest, PeFixedInfo) {
  EXPECT_EQ(VersionFromBytes(PeWithVersion(512, 0x00020001, 0x00030004)),
            (FileVersion{2, 1, 3, 4}));
  EXPECT_EQ(VersionFromBytes(PeWithVersion(513, 0x00020001, 0x00030004)), std::nullopt);
  std::string no_mz = PeWithVersion(512, 1, 1);
  no_mz[0] = 'X';
  EXPECT_EQ(VersionFromBytes(no_mz), std::nullopt);
  EXPECT_EQ(VersionFromBytes("MZ"), std::nullopt);
}

TEST(FileVersionTest, ElfNoteOfOurBinaries) {
  EXPECT_EQ(ReadFileVersion("/proc/self/exe"), (FileVersion{3, 1, 4, 15}));
  // An ELF file without the note (a cut-down copy of the header only) has no version.
  EXPECT_EQ(VersionFromBytes(std::string("\x7F"
                                         "ELF\x02\x01\x01",
                                         7) +
                             std::string(57, '\0')),
            std::nullopt);
  EXPECT_EQ(VersionFromBytes("plain text"), std::nullopt);
  EXPECT_EQ(ReadFileVersion("/no/such/file"), std::nullopt);
}

}  // namespace
}  // namespace kestrin
