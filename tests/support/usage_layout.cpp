#include "support/usage_layout.h"

#include <sstream>

namespace kit_test {

namespace {

// Characters, not bytes: the texts are UTF-8.
size_t Columns(const std::string& line) {
  size_t n = 0;
  for (char c : line) n += (static_cast<unsigned char>(c) & 0xC0) != 0x80;
  return n;
}

size_t Indent(const std::string& line) {
  const size_t first = line.find_first_not_of(' ');
  return first == std::string::npos ? line.size() : first;
}

}  // namespace

std::vector<std::string> UsageLayoutProblems(const std::string& usage, const std::string& program) {
  std::vector<std::string> problems;
  std::vector<std::string> lines;
  std::istringstream in(usage);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  auto problem = [&](size_t i, const std::string& what) {
    problems.push_back("line " + std::to_string(i + 1) + " " + what + ": \"" +
                       (i < lines.size() ? lines[i] : "") + "\"");
  };
  if (lines.empty() || lines[0].rfind("Aufruf: " + program + " ", 0) != 0)
    problem(0, "does not begin \"Aufruf: " + program + " \"");
  // The call may go on over indented lines; then, up to the first empty line, what it does.
  size_t head = 1;
  while (head < lines.size() && !lines[head].empty() && lines[head][0] == ' ') ++head;
  size_t said = head;
  while (said < lines.size() && !lines[said].empty() && lines[said][0] != ' ') ++said;
  if (said == head) problem(head, "does not say what the program does");
  if (said < lines.size() && !lines[said].empty()) problem(said, "does not end the opening");

  bool options = false, testing_seen = false, in_option = false;
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = lines[i];
    if (Columns(line) > kUsageWidth)
      problem(i, "is wider than " + std::to_string(kUsageWidth) + " columns");
    if (i < said) continue;
    if (line.empty()) {
      in_option = false;
      continue;
    }
    const size_t indent = Indent(line);
    if (indent == 0) {  // a heading, or a paragraph of prose
      in_option = false;
      if (testing_seen) problem(i, "follows \"Zum Testen:\"");
      for (const char* english : {"Usage", "Options", "Testing", "Commands", "Output"})
        if (line.rfind(english, 0) == 0) problem(i, "is an English heading");
      options = options || line == "Optionen:";
      testing_seen = testing_seen || line == "Zum Testen:";
      continue;
    }
    if (indent == 2 && line.compare(2, 2, "--") == 0) {
      in_option = true;
      const size_t gap = line.find("  ", 2);
      if (gap == std::string::npos) continue;  // the description starts on the next line
      if (Indent(line.substr(gap)) + gap != kUsageDescriptionColumn)
        problem(i, "has its description outside column " + std::to_string(kUsageDescriptionColumn));
    } else if (in_option && indent > 2 && indent != kUsageDescriptionColumn) {
      problem(i,
              "continues a description outside column " + std::to_string(kUsageDescriptionColumn));
    } else if (indent <= 2) {
      in_option = false;
    }
  }
  if (!options) problems.push_back("no section \"Optionen:\"");
  return problems;
}

}  // namespace kit_test
