#include "steps/update_check.h"

#include <sys/stat.h>

#include <algorithm>
#include <ctime>
#include <set>
#include <string>

#include "list/file_line.h"
#include "steps/component_choice.h"
#include "steps/install_log.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"

namespace kestrin {

std::optional<Day> LatestItemDate(std::string_view items) {
  std::optional<Day> latest;
  for (const std::string& line : SplitLines(items)) {
    if (!line.empty() && line.front() == '$') continue;
    const auto fields = SplitFields(line);
    if (!fields || fields->size() < 8 || TrimBlanks((*fields)[7]).empty()) continue;
    const auto date = ParseFileDate((*fields)[7]);
    if (!date) continue;
    const Day day{date->year, date->month, date->day};
    if (!latest || day > *latest) latest = day;
  }
  return latest;
}

std::optional<Day> ParseInstalledDay(std::string_view text) {
  const size_t first = text.find('.');
  const size_t second = first == std::string_view::npos ? first : text.find('.', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const int day = static_cast<int>(LenientNumber(text.substr(0, first)));
  const int month = static_cast<int>(LenientNumber(text.substr(first + 1, second - first - 1)));
  const int year = static_cast<int>(LenientNumber(text.substr(second + 1)));
  if (day <= 0 || month <= 0 || year <= 0) return std::nullopt;
  return Day{year, month, day};
}

int16_t UpdateCheck::ComputeUpdateState(int i) const {
  const PreviousComponent* previous = PreviousOf(s_, i);
  if (!previous || previous->installed.empty()) return -1;
  const std::optional<Day> latest = LatestItemDate(previous->items);
  const std::optional<Day> newest = LatestItemDate(s_.components[i].items);
  return newest && (!latest || *newest > *latest) ? 1 : 0;
}

namespace {

std::optional<Day> ModificationDay(const std::string& path) {
  struct stat st {};
  if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return std::nullopt;
  std::tm local{};
  localtime_r(&st.st_mtime, &local);
  return Day{local.tm_year + 1900, local.tm_mon + 1, local.tm_mday};
}

}  // namespace

void UpdateCheck::BuildChangedFiles() {
  s_.form.changed_files.clear();
  if (s_.page_code < 100) return;
  const bool existing = s_.mode == InstallMode::kExisting;
  // Removing everything takes the base component too; its changed files are offered as well.
  const bool remove_all = RemoveAllApplies(s_);
  std::set<std::string> changed;
  for (int i = remove_all ? 0 : 1; i <= s_.ComponentCount(); ++i) {
    const bool removed = i == 0 ? s_.components[0].installed.size() > 1 : ToRemove(s_, i);
    if (!removed) continue;
    const PreviousComponent* previous = existing ? PreviousOf(s_, i) : nullptr;
    if (existing && !previous) continue;
    const std::string& installed = existing ? previous->installed : s_.components[i].installed;
    const std::string& log = existing ? previous->log : s_.components[i].log;
    const std::optional<Day> day = ParseInstalledDay(installed);
    if (!day) continue;
    const std::vector<LogEntry> entries = ParseLog(log);
    for (auto it = entries.rbegin(); it != entries.rend(); ++it) {
      if (it->key != "Install_PrivateFile") continue;
      const std::optional<Day> modified = ModificationDay(it->value);
      if (modified && *modified > *day) changed.insert(it->value);
    }
  }
  for (const std::string& path : changed) s_.form.changed_files.push_back({path, false});
}

}  // namespace kestrin
