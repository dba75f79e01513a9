// The base layer: descriptors closed exactly once, the text helpers' edge cases, the
// simulated clock and results.

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "base/clock.h"
#include "base/hex_digit.h"
#include "base/result.h"
#include "base/text.h"
#include "base/unique_fd.h"

namespace {

bool IsOpen(int fd) {
  return ::fcntl(fd, F_GETFD) != -1;
}

TEST(UniqueFd, ClosesOnceAndHandsOver) {
  int fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  ASSERT_GE(fd, 0);
  {
    base::UniqueFd a(fd);
    base::UniqueFd b(std::move(a));
    EXPECT_FALSE(a.valid());
    EXPECT_EQ(b.get(), fd);
    EXPECT_TRUE(IsOpen(fd));
  }
  EXPECT_FALSE(IsOpen(fd));

  fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC);
  base::UniqueFd kept(fd);
  EXPECT_EQ(kept.Release(), fd);
  kept.Reset();
  EXPECT_TRUE(IsOpen(fd));
  ::close(fd);
}

TEST(Text, TrimSplitAndCase) {
  EXPECT_EQ(base::Trim("  \t a b \r\n"), "a b");
  EXPECT_EQ(base::Trim(" \t\r\n"), "");
  EXPECT_EQ(base::Trim("x"), "x");
  EXPECT_EQ(base::Trim("--x--", "-"), "x");
  EXPECT_EQ(base::TrimEnd("  x  "), "  x");

  struct Case {
    std::string_view text;
    std::vector<std::string_view> lines;
  };
  const Case cases[] = {
      {"", {}},           {"a", {"a"}},
      {"a\n", {"a"}},     {"a\r\nb\rc\n\nd", {"a", "b", "c", "", "d"}},
      {"\n\n", {"", ""}},
  };
  for (const Case& c : cases) EXPECT_EQ(base::SplitLines(c.text), c.lines) << c.text;

  EXPECT_EQ(base::ToLowerAscii("AbZ\xC4"
                               "9"),
            "abz\xC4"
            "9");
  EXPECT_TRUE(base::EqualsIgnoringAsciiCase("Install_Note", "INSTALL_note"));
  EXPECT_FALSE(base::EqualsIgnoringAsciiCase("a", "ab"));
  EXPECT_FALSE(base::EqualsIgnoringAsciiCase("\xC4", "\xE4"));
}

TEST(HexDigit, ReadsBothCasesAndRefusesTheRest) {
  EXPECT_EQ(base::HexDigit('0'), 0);
  EXPECT_EQ(base::HexDigit('f'), 15);
  EXPECT_EQ(base::HexDigit('F'), 15);
  for (char c : {'g', 'G', '/', ':', '@', ' '}) EXPECT_EQ(base::HexDigit(c), -1) << c;
  EXPECT_EQ(base::HexChar(10), 'a');
}

TEST(Clock, SimulatedMovesOnlyWhenTold) {
  base::SimulatedClock clock;
  const auto start = clock.Now();
  EXPECT_NE(clock.NowNs(), 0);
  EXPECT_EQ(clock.Now(), start);
  clock.Advance(std::chrono::milliseconds(5));
  EXPECT_EQ(clock.Now() - start, std::chrono::milliseconds(5));

  const auto a = base::Clock::Steady().Now();
  EXPECT_LE(a, base::Clock::Steady().Now());
}

base::Result<int> Half(int n) {
  if (n % 2) return base::Fail("odd", 7);
  return n / 2;
}

TEST(Result, CarriesValueOrError) {
  const auto good = Half(8);
  ASSERT_TRUE(good);
  EXPECT_EQ(*good, 4);
  const auto bad = Half(3);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().message, "odd");
  EXPECT_EQ(bad.error().code, 7);
  EXPECT_EQ(bad.value_or(-1), -1);
  EXPECT_EQ(base::MessageOf(good), "");
  EXPECT_EQ(base::MessageOf(bad), "odd");

  base::Result<void> done;
  EXPECT_TRUE(done);
  base::Result<void> failed = base::Fail("no");
  EXPECT_FALSE(failed);
  EXPECT_EQ(failed.error().message, "no");
}

}  // namespace
