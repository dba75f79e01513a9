#include "steps/version_rule.h"

#include <sys/stat.h>

#include <cstdio>
#include <tuple>

namespace kestrin {

namespace {

int SecondsOfDay(const std::string& time) {
  int h = 0, m = 0, s = 0;
  if (time.empty() || std::sscanf(time.c_str(), "%d:%d:%d", &h, &m, &s) < 2) return 0;
  return h * 3600 + m * 60 + s;
}

}  // namespace

bool EarlierThan(const FileDate& a, const FileDate& b) {
  return std::make_tuple(a.year, a.month, a.day, SecondsOfDay(a.time)) <
         std::make_tuple(b.year, b.month, b.day, SecondsOfDay(b.time));
}

FileDate FileDateOf(std::time_t when) {
  std::tm local{};
  localtime_r(&when, &local);
  char time[16];
  std::snprintf(time, sizeof time, "%d:%02d:%02d", local.tm_hour, local.tm_min, local.tm_sec);
  return {local.tm_mon + 1, local.tm_mday, local.tm_year + 1900, time};
}

std::optional<FileDate> ModifiedDate(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileDateOf(st.st_mtime);
}

bool VersionRuleCopies(const std::optional<FileVersion>& source_version,
                       const std::optional<FileVersion>& dest_version,
                       const std::optional<FileDate>& dest_modified, const FileDate& line_date) {
  if (!dest_version) {
    if (source_version) return true;
    return !dest_modified || EarlierThan(*dest_modified, line_date);
  }
  return !source_version || *dest_version < *source_version;
}

}  // namespace kestrin
