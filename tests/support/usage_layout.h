#pragma once
// The --help layout the three programs share, as a check: "Aufruf: <program> ..." first
// (going on over indented lines), then unindented lines saying what the program does, the
// section "Optionen:", headings and prose unindented, "Zum Testen:" last when present, every
// option "  --name" with its description (and the description's further lines) in column 26,
// no line wider than an 80-column terminal, and no English headings.
//
//   EXPECT_EQ(kit_test::UsageLayoutProblems(kProxyUsage, "proxy"), std::vector<std::string>{});

#include <string>
#include <vector>

namespace kit_test {

inline constexpr size_t kUsageDescriptionColumn = 26;
inline constexpr size_t kUsageWidth = 80;

// One line for each rule `usage` breaks, naming the line.
std::vector<std::string> UsageLayoutProblems(const std::string& usage, const std::string& program);

}  // namespace kit_test
