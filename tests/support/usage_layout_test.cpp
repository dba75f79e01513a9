// The --help layout check against texts that keep it and texts that break one rule each.
#include <gtest/gtest.h>

#include "support/usage_layout.h"

namespace {

const std::string kGood =
    "Aufruf: prog [--a N] [--long-option-name DATEI]\n"
    "             [--help]\n"
    "Tut etwas.\n"
    "\n"
    "Optionen:\n"
    "  --a N                   eine Zahl, die über zwei Zeilen\n"
    "                          beschrieben wird\n"
    "  --long-option-name-beyond-the-column\n"
    "                          die Beschreibung in der nächsten Zeile\n"
    "  --help                  diesen Text zeigen\n"
    "\n"
    "Befehle:\n"
    "  start                          frei eingerückt\n"
    "\n"
    "Ein Absatz Prosa.\n"
    "\n"
    "Zum Testen:\n"
    "  --b N                   nur für Tests\n";

std::string Replaced(const std::string& from, const std::string& to) {
  std::string text = kGood;
  const size_t at = text.find(from);
  EXPECT_NE(at, std::string::npos) << from;
  return text.replace(at, from.size(), to);
}

TEST(UsageLayoutTest, KeptLayoutPasses) {
  EXPECT_EQ(kit_test::UsageLayoutProblems(kGood, "prog"), std::vector<std::string>{});
}

TEST(UsageLayoutTest, EachBrokenRuleIsNamed) {
  struct Case {
    std::string usage;
    const char* problem;
  } cases[] = {
      {Replaced("Aufruf: prog", "Usage: prog"), "line 1 does not begin \"Aufruf: prog \""},
      {Replaced("Tut etwas.\n", ""), "line 3 does not say what the program does"},
      {Replaced("Befehle:", "Commands:"), "line 12 is an English heading"},
      {Replaced("Optionen:", "Schalter:"), "no section \"Optionen:\""},
      {Replaced("  --a N                   eine", "  --a N                 eine"),
       "line 6 has its description outside column 26"},
      {Replaced("                          beschrieben", "                        beschrieben"),
       "line 7 continues a description outside column 26"},
      {Replaced("diesen Text zeigen", "diesen Text zeigen, und zwar so lange, bis jemand lacht"),
       "line 10 is wider than 80 columns"},
      {kGood + "Danach:\n", "line 19 follows \"Zum Testen:\""},
  };
  for (const Case& c : cases) {
    const std::vector<std::string> problems = kit_test::UsageLayoutProblems(c.usage, "prog");
    ASSERT_EQ(problems.size(), 1u) << c.problem << ::testing::PrintToString(problems);
    EXPECT_EQ(problems[0].rfind(c.problem, 0), 0u) << problems[0];
  }
  // Characters count, not bytes: 80 umlauts fit.
  std::string wide;
  for (int i = 0; i < 80; ++i) wide += "ä";
  EXPECT_EQ(kit_test::UsageLayoutProblems(kGood + "\n" + wide + "\n", "prog").size(), 1u)
      << "only \"follows Zum Testen\"";
}

}  // namespace
