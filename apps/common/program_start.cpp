#include "common/program_start.h"

#include <cstdio>
#include <cstdlib>

namespace apps {

std::optional<int> CheckCommandLine(const char* program, const std::string& error, bool help,
                                    const char* usage) {
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n\n%s", program, error.c_str(), usage);
    return 2;
  }
  if (help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  return std::nullopt;
}

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace apps
