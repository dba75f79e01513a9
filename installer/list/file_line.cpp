#include "list/file_line.h"

#include <limits>

namespace kestrin {

int64_t LenientNumber(std::string_view text) {
  size_t i = 0;
  while (i < text.size() && (text[i] == ' ' || text[i] == '\t')) ++i;
  bool negative = false;
  if (i < text.size() && (text[i] == '-' || text[i] == '+')) negative = text[i++] == '-';
  int64_t value = 0;
  constexpr int64_t kCap = int64_t{1} << 40;  // far beyond any 32-bit field, no overflow
  while (i < text.size() && text[i] >= '0' && text[i] <= '9') {
    if (value < kCap) value = value * 10 + (text[i] - '0');
    ++i;
  }
  return negative ? -value : value;
}

const char* LineErrorText(LineError error) {
  switch (error) {
    case LineError::kNone:
      return "valid";
    case LineError::kSyntax:
      return "malformed fields";
    case LineError::kEmptyName:
      return "empty source or destination name";
    case LineError::kNoSplitInProgress:
      return "continuation without a split file";
    case LineError::kSplitNameDiffers:
      return "split part names another destination";
    case LineError::kNetworkPath:
      return "network destination directory";
    case LineError::kDriveUnreadable:
      return "destination file system unreadable";
    case LineError::kBadShared:
      return "bad shared field";
    case LineError::kSharedSystemFile:
      return "shared system file";
    case LineError::kBadDate:
      return "bad date";
    case LineError::kBadSize:
      return "bad size";
    case LineError::kSplitNotEnded:
      return "split file without its last part";
  }
  return "?";
}

std::optional<std::vector<std::string>> SplitFields(std::string_view text) {
  std::vector<std::string> fields;
  size_t pos = 0;
  while (true) {
    const size_t index = fields.size() + 1;
    size_t start = pos;
    while (start < text.size() && (text[start] == ' ' || text[start] == '\t')) ++start;
    if ((index == 3 || index == 4) && start < text.size() && text[start] == '"') {
      const size_t close = text.find('"', start + 1);
      if (close == std::string_view::npos) return std::nullopt;
      fields.emplace_back(text.substr(start + 1, close - start - 1));
      size_t after = close + 1;
      while (after < text.size() && (text[after] == ' ' || text[after] == '\t')) ++after;
      if (after == text.size()) return fields;
      if (text[after] != ',') return std::nullopt;
      pos = after + 1;
      continue;
    }
    const size_t comma = text.find(',', pos);
    if (comma == std::string_view::npos) {
      fields.emplace_back(TrimBlanks(text.substr(pos)));
      return fields;
    }
    fields.emplace_back(TrimBlanks(text.substr(pos, comma - pos)));
    pos = comma + 1;
  }
}

namespace {

bool ReadDigits(std::string_view text, size_t max_digits, int& value) {
  if (text.empty() || text.size() > max_digits) return false;
  value = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
    value = value * 10 + (c - '0');
  }
  return true;
}

bool ValidTime(std::string_view time) {
  // h:mm or h:mm:ss, 24-hour clock.
  int parts[3] = {0, 0, 0};
  int count = 0;
  size_t start = 0;
  while (count < 3) {
    const size_t colon = time.find(':', start);
    std::string_view part = time.substr(start, colon == time.npos ? time.npos : colon - start);
    if (!ReadDigits(part, 2, parts[count])) return false;
    ++count;
    if (colon == time.npos) break;
    start = colon + 1;
    if (count == 3) return false;
  }
  return count >= 2 && parts[0] < 24 && parts[1] < 60 && parts[2] < 60;
}

}  // namespace

std::optional<FileDate> ParseFileDate(std::string_view text) {
  text = TrimBlanks(text);
  const size_t s1 = text.find('/');
  if (s1 == text.npos) return std::nullopt;
  const size_t s2 = text.find('/', s1 + 1);
  if (s2 == text.npos) return std::nullopt;
  std::string_view year_and_time = text.substr(s2 + 1);
  const size_t blank = year_and_time.find(' ');
  std::string_view year_text = year_and_time.substr(0, blank);
  FileDate date;
  if (!ReadDigits(text.substr(0, s1), 2, date.month) ||
      !ReadDigits(text.substr(s1 + 1, s2 - s1 - 1), 2, date.day) ||
      !ReadDigits(year_text, 4, date.year))
    return std::nullopt;
  if (year_text.size() <= 2) date.year += 1900;
  if (date.year < 100 || date.month < 1 || date.month > 12 || date.day < 1) return std::nullopt;
  static constexpr int kDays[] = {31, 29, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (date.year % 4 == 0 && date.year % 100 != 0) || date.year % 400 == 0;
  const int days = date.month == 2 && !leap ? 28 : kDays[date.month - 1];
  if (date.day > days) return std::nullopt;
  if (blank != year_and_time.npos) {
    date.time = std::string(TrimBlanks(year_and_time.substr(blank + 1)));
    if (!date.time.empty() && !ValidTime(date.time)) return std::nullopt;
  }
  return date;
}

namespace {

bool StartsWithNoCase(std::string_view text, std::string_view prefix) {
  return text.size() >= prefix.size() &&
         base::EqualsIgnoringAsciiCase(text.substr(0, prefix.size()), prefix);
}

bool IsNetworkPath(std::string_view path) {
  auto separator = [](char c) { return c == '/' || c == '\\'; };
  return path.size() >= 2 && separator(path[0]) && separator(path[1]);
}

// A line of four fields: a part of the split file in progress.
LineError ReadShortPart(FileLine& f, SplitState& split) {
  if (!split.in_progress) return LineError::kNoSplitInProgress;
  if (split.dest_name != f.dest_name) return LineError::kSplitNameDiffers;
  if (f.split.empty()) {
    // The empty field 2 marks the last part, however short its line: the file ends here
    // and takes its directory and figures from its first part.
    f.short_last_part = true;
    split.in_progress = false;
    split.dest_name.clear();
  } else {
    f.continuation = true;
  }
  return LineError::kNone;
}

}  // namespace

SplitResult SplitFileLine(std::string_view text, SplitState& split, const LineContext& context) {
  SplitResult result;
  auto fail = [&](LineError error) {
    result.error = error;
    return result;
  };
  const auto fields_or = SplitFields(text);
  if (!fields_or || fields_or->size() < 4) return fail(LineError::kSyntax);
  const std::vector<std::string>& fields = *fields_or;
  FileLine& f = result.line;
  f.disk = static_cast<int>(LenientNumber(fields[0]));
  f.split = fields[1];
  f.source_name = fields[2];
  f.dest_name = fields[3];
  if (f.source_name.empty() || f.dest_name.empty()) return fail(LineError::kEmptyName);

  if (fields.size() == 4) {
    result.error = ReadShortPart(f, split);
    return result;
  }
  if (split.in_progress && split.dest_name != f.dest_name)
    return fail(LineError::kSplitNameDiffers);

  auto field = [&](size_t n) -> const std::string& {
    static const std::string kEmpty;
    return n <= fields.size() ? fields[n - 1] : kEmpty;
  };
  f.dest_dir_text = field(5);
  f.system_file = StartsWithNoCase(f.dest_dir_text, "$(WinSysPathSysFile)");
  f.dest_dir = context.resolve_dir ? context.resolve_dir(f.dest_dir_text) : f.dest_dir_text;
  // Asked of the text as written too: a text starting with two backslashes is relative on this
  // system but still names a network share.
  if (IsNetworkPath(TrimBlanks(f.dest_dir_text)) || IsNetworkPath(f.dest_dir))
    return fail(LineError::kNetworkPath);
  f.registration = field(6);
  const std::string& shared = field(7);
  if (!shared.empty() && shared != "$(Shared)") return fail(LineError::kBadShared);
  f.shared = !shared.empty();
  if (f.shared && f.system_file) return fail(LineError::kSharedSystemFile);
  auto date = ParseFileDate(field(8));
  if (!date) return fail(LineError::kBadDate);
  f.date = *date;
  const int64_t size = LenientNumber(field(9));
  if (size < 0 || size > std::numeric_limits<int32_t>::max()) return fail(LineError::kBadSize);
  f.size = static_cast<int32_t>(size);
  f.has_version_field = fields.size() >= 10;
  if (f.has_version_field) f.version = ParseVersionText(fields[9]);
  // Asked last: the check may involve the user (retry or give up).
  if (context.drive_readable && !context.drive_readable(f.dest_dir))
    return fail(LineError::kDriveUnreadable);

  if (!f.split.empty()) {
    split.in_progress = true;
    split.dest_name = f.dest_name;
  } else {
    split.in_progress = false;
    split.dest_name.clear();
  }
  return result;
}

std::optional<FileVersion> SourceVersion(const FileLine& line, const std::string& source_dir) {
  if (line.has_version_field) return line.version;
  return ReadFileVersion(source_dir + line.source_name);
}

}  // namespace kestrin
