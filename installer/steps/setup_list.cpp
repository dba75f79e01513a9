#include "steps/setup_list.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>
#include <system_error>

#include "base/result.h"
#include "base/text.h"
#include "list/text_encoding.h"
#include "registry/registry.h"
#include "steps/component_removal.h"
#include "steps/setup_session.h"
#include "steps/shell_folders.h"
#include "sysroot/system_root.h"
#include "toolkit/setup_toolkit.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr char kWindowsKey[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion";
constexpr char kIeKey[] = "SOFTWARE\\Microsoft\\Internet Explorer";
constexpr char kDaoKey[] = "SOFTWARE\\Microsoft\\Shared Tools\\DAO";

std::optional<std::string> ReadWholeFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// Reads a setup list; a failure says why it cannot be read in the system's words.
base::Result<std::string> ReadListFile(const std::string& path) {
  std::error_code ec;
  const fs::file_status status = fs::status(path, ec);
  if (ec) return base::Fail(ec.message(), ec.value());
  // A directory opens for reading on Linux and reads as nothing: say what it is.
  if (fs::is_directory(status))
    return base::Fail(std::make_error_code(std::errc::is_a_directory).message(), EISDIR);
  errno = 0;
  std::ifstream in(path, std::ios::binary);
  std::string bytes;
  if (in) bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  if (!in || in.bad()) {
    const int code = errno != 0 ? errno : EIO;
    return base::Fail(std::generic_category().message(code), code);
  }
  return bytes;
}

// Macros whose first use seeds a registry value; checking a list must not change the machine.
bool SeedingMacro(std::string_view text) {
  const std::string lower = base::ToLowerAscii(text.substr(0, text.find(')') + 1));
  return lower == "$(programfiles)" || lower == "$(commonfiles)" || lower == "$(commonfilessys)" ||
         lower == "$(msdaopath)";
}

}  // namespace

std::vector<std::string> SplitLines(std::string_view text) {
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    while (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.emplace_back(line);
    start = end + 1;
  }
  return lines;
}

RunEnd SetupList::ReadSetupList(const std::string& path) {
  std::error_code ec;
  (void)fs::status(path, ec);  // only the error counts here
  if (ec == std::errc::no_such_file_or_directory || ec == std::errc::not_a_directory) {
    s_.Ask(path + " fehlt", "Setup", Buttons::kOk, Icon::kError);
    return RunEnd::Exit(kExitEnded);
  }
  const base::Result<std::string> bytes = ReadListFile(path);
  if (!bytes) {
    s_.Ask("Kann Datei nicht öffnen:\r\n" + path + "\r\n" + bytes.error().message, "Setup",
           Buttons::kOk, Icon::kError);
    return RunEnd::Exit(kExitEnded);
  }
  s_.list_path = path;
  ReadSetupListText(*bytes);
  if (s_.title.empty()) {
    s_.Ask(path + "\r\nDer Eintrag \"Title=\" fehlt im Bereich [Setup].", "Setup", Buttons::kOk,
           Icon::kError);
    return RunEnd::Exit(kExitEnded);
  }
  return CheckFileLines();
}

bool SetupList::IsInstallRecord(const std::string& path) {
  const auto bytes = ReadWholeFile(path);
  if (!bytes) return false;
  for (const std::string& line : SplitLines(DecodeText(*bytes))) {
    const std::string_view text = TrimBlanks(line);
    // Entries before the first header belong to [Setup] too; any other header ends it.
    if (!text.empty() && text.front() == '[' && !base::EqualsIgnoringAsciiCase(text, "[Setup]"))
      return false;
    if (line.starts_with("InstallSource=")) return true;
  }
  return false;
}

RunEnd SetupList::CheckFileLines() {
  LineContext context;
  context.resolve_dir = [this](std::string_view text) {
    return SeedingMacro(text) ? std::string("/") : ResolveDestDir(text);
  };
  // One split state over the whole list, in installation order, as the copy step meets them.
  SplitState split;
  std::string open_split_line;
  int open_split_component = 0;
  for (int i = 0; i <= s_.ComponentCount(); ++i) {
    // A component with an invalid line counts as absent: the lines after it see the split
    // state as it was before it.
    const SplitState before = split;
    for (const std::string& line : SplitLines(s_.components[i].items)) {
      if (!line.empty() && line.front() == '$') continue;
      LineError error = LineError::kNone;
      const auto fields = SplitFields(line);
      // A wildcard line is expanded into file lines of its own when it is installed.
      if (fields && fields->size() >= 3 && (*fields)[2].find_first_of("*?") != std::string::npos)
        continue;
      const bool was_open = split.in_progress;
      if (!fields)
        error = LineError::kSyntax;
      else
        error = kestrin::SplitFileLine(line, split, context).error;
      if (error != LineError::kNone) {
        if (RunEnd end = InvalidLineIn(i, line, error)) return end;
        split = before;
        break;
      }
      if (split.in_progress && !was_open) {
        open_split_line = line;  // the file's first part
        open_split_component = i;
      }
    }
  }
  if (split.in_progress)
    return InvalidLineIn(open_split_component, open_split_line, LineError::kSplitNotEnded);
  return {};
}

RunEnd SetupList::InvalidLineIn(int component, std::string_view line, LineError error) {
  // The base component is every installation's: nothing can be installed without it. Nothing
  // is installed yet, so the run ends rather than aborts: the list is at fault, not the run.
  if (component == 0) {
    ReportInvalidLine(line, error);
    return RunEnd::Exit(kExitEnded);
  }
  ComponentEntry& c = s_.components[component];
  if (!c.unavailable.empty()) return {};  // the first invalid line names the reason
  c.unavailable = "Ungültige Zeile in Setup-Informationsdatei: " + std::string(line) + " (" +
                  LineErrorText(error) + ")";
  // What is installed stays as it is; what is not cannot be chosen.
  c.selected = c.installed.empty() ? 0 : 1;
  CheckBoxState& box = s_.form.komponente[component - 1];
  box.enabled = false;
  box.checked = c.selected != 0;
  box.tooltip = c.unavailable;
  return {};
}

void SetupList::ReportInvalidLine(std::string_view line, LineError error) {
  // The file the user knows (the list read), not the Windows directory's copy, and the rule.
  s_.Ask(s_.list_path + "\nUngültige Zeile in Setup-Informationsdatei!\nBereich:  \n" +
             std::string(line) + "\n(" + LineErrorText(error) + ")",
         s_.title, Buttons::kOk, Icon::kError);
}

void SetupList::AddCheckBox(const std::string& name) {
  const int count = s_.ComponentCount();
  if (count > 1) s_.form.komponente.emplace_back();
  CheckBoxState& box = s_.form.komponente[count - 1];
  box.enabled = true;
  box.visible = true;
  box.top = kFirstCheckBoxTop + 360 * (count - 1);
  box.caption = " " + name;
  box.tab_index = kFirstCheckBoxTabIndex + count - 1;
}

void SetupList::ReadSetupListText(std::string_view raw) {
  const std::string text = DecodeText(raw);
  FormModel& form = s_.form;
  form.komponente.resize(1);
  form.komponente[0] = FormModel().komponente[0];
  s_.components.assign(1, ComponentEntry{});
  s_.components[0].selected = 1;
  s_.company = "Ostrevo";
  form.cd_setup.enabled = false;

  int current = 0;
  bool processing = true;  // entries before the first header belong to [Setup]
  for (const std::string& raw_line : SplitLines(text)) {
    const std::string_view line = TrimBlanks(raw_line);
    if (!line.empty() && line.front() == '[') {
      const std::string lower = base::ToLowerAscii(line);
      if (lower == "[bootsetup]") {
        processing = false;
      } else if (lower == "[setup]") {
        processing = true;
        current = 0;
      } else {
        processing = true;
        ComponentEntry entry;
        entry.name = std::string(line.substr(1, line.size() >= 2 ? line.size() - 2 : 0));
        entry.selected = s_.mode == InstallMode::kInstall ? 1 : 0;
        s_.components.push_back(std::move(entry));
        current = s_.ComponentCount();
        AddCheckBox(s_.components[current].name);
      }
      continue;
    }
    if (!processing) continue;
    const std::string_view content = TrimBlanks(raw_line);
    if (!content.empty() && content.front() == '\'') continue;
    // The key is compared exactly, blanks included, so it is taken from the untrimmed line.
    const size_t eq = raw_line.find('=');
    if (eq == std::string::npos) continue;
    HandleEntry(current, std::string_view(raw_line).substr(0, eq),
                TrimBlanks(std::string_view(raw_line).substr(eq + 1)));
  }

  const bool plain = s_.ComponentCount() == 0 && !form.cd_setup.enabled;
  form.disk[0].visible = plain;
  form.rahmen1_top = plain ? 2520 : 2820;
  form.befehl1_top = plain ? 3240 : 3540;
}

void SetupList::HandleEntry(int index, std::string_view key, std::string_view value) {
  ComponentEntry& c = s_.components[index];
  if (key == "Title") {
    s_.title = std::string(value);
  } else if (key == "Company") {
    s_.company = std::string(value);
  } else if (key == "DefaultDir") {
    s_.install_dir = ResolveDirMacro(WithTrailingSlash(std::string(value)));
  } else if (key == "Icon") {
    c.links += std::string(value) + "\n";
  } else if (key == "Exe") {
    c.items += "$" + std::string(value) + "\n";
  } else if (key.starts_with("File")) {
    c.items += std::string(value) + "\n";
    int64_t size = 0;
    std::string dir;
    if (auto fields = SplitFields(value)) {
      if (fields->size() >= 9) size = LenientNumber((*fields)[8]);
      if (fields->size() >= 5) dir = (*fields)[4];
    }
    if (size < 0) size = 0;  // such a line is refused when it is installed
    if (dir.starts_with("$(Win"))
      c.windows_bytes += size;
    else
      c.program_bytes += size;
  } else if (key == "Checked") {
    const std::string lower = base::ToLowerAscii(value);
    if (lower == "true")
      c.selected = 1;
    else if (lower == "#!ie4")
      c.selected = InternetExplorer4Installed() ? 0 : 1;
    else
      c.selected = 0;
  } else if (key == "CDSetup") {
    if (base::ToLowerAscii(value) == "true") {
      c.medium_mode = 1;
    } else if (value == "ask") {
      c.medium_mode = 2;
      s_.form.cd_setup.enabled = true;
    } else {
      c.medium_mode = 0;
    }
  } else if (key == "InstallSource") {
    if (s_.mode == InstallMode::kModify) s_.source_dir = WithTrailingSlash(std::string(value));
  } else if (key == "InstallCD") {
    s_.form.cd_setup.checked = base::ToLowerAscii(value) == "true";
  } else if (key == "Installed") {
    c.installed = std::string(value);
    c.selected = value.empty() ? 0 : 1;
  } else if (key.starts_with("Install_")) {
    c.log += std::string(key) + "=" + std::string(value) + "\r\n";
  }
}

bool SetupList::InternetExplorer4Installed() {
  const auto version = s_.registry.GetString(reg::Hive::kLocalMachine, kIeKey, "Version");
  if (!version) return false;
  return LenientNumber(version->substr(0, version->find('.'))) > 3;
}

std::string SetupList::ProgramFilesDir() {
  auto dir = s_.registry.GetString(reg::Hive::kLocalMachine, kWindowsKey, "ProgramFilesDir");
  // Without the value, the place the installation step seeds it with (a run that installs
  // nothing leaves the registry as it was).
  if (!dir) dir = DefaultShellFolder("ProgramFilesDir");
  return dir->empty() ? std::string("/") : WithTrailingSlash(*dir);
}

std::string SetupList::CommonFilesDir() {
  auto dir = s_.registry.GetString(reg::Hive::kLocalMachine, kWindowsKey, "CommonFilesDir");
  if (!dir) dir = DefaultShellFolder("CommonFilesDir");
  return dir->empty() ? s_.windows_dir : WithTrailingSlash(*dir);
}

void SetupList::RememberDaoPath(const std::string& path) {
  // Only a run that installs writes it (reading the list must leave the hive alone), with
  // the journal for an abort and, when this run made it, a log line of the component being
  // installed, so its removal (and removing everything) takes it away. Not the base
  // component's: a maintenance run keeps the base's section as it was.
  if (!s_.journal.active()) return;
  try {
    const bool existed =
        s_.registry.GetValue(reg::Hive::kLocalMachine, kDaoKey, "Path").has_value();
    s_.journal.ValueBefore(s_.registry, reg::Hive::kLocalMachine, kDaoKey, "Path");
    s_.registry.SetValue(reg::Hive::kLocalMachine, kDaoKey, "Path", reg::Value::Sz(path));
    if (!existed) AppendLog("RegValue", RegValueLogText(true, kDaoKey, "Path"));
  } catch (const reg::RegistryError&) {
    // The directory serves without it; the next installing run tries again.
  }
}

std::string SetupList::ResolveDirMacro(std::string_view text) {
  if (text.starts_with("$(")) {
    const size_t close = text.find(')');
    if (close != std::string_view::npos) {
      const std::string macro = base::ToLowerAscii(text.substr(0, close + 1));
      std::string_view rest = text.substr(close + 1);
      if (!rest.empty() && rest.front() == '/') rest.remove_prefix(1);
      std::optional<std::string> dir;
      if (macro == "$(apppath)") {
        dir = s_.install_dir.empty() ? std::string("?") : WithTrailingSlash(s_.install_dir);
      } else if (macro == "$(winpath)") {
        dir = s_.windows_dir;
      } else if (macro == "$(winsyspath)" || macro == "$(winsyspathsysfile)") {
        dir = s_.system_dir;
      } else if (macro == "$(winfontpath)") {
        dir = s_.windows_dir + "fonts/";
      } else if (macro == "$(programfiles)") {
        dir = ProgramFilesDir();
      } else if (macro == "$(commonfiles)") {
        dir = CommonFilesDir();
      } else if (macro == "$(commonfilessys)") {
        // Without a CommonFilesDir this is Windows' own "System" directory, which on a
        // case-sensitive file system must be spelled as systemDir is.
        const std::string common = CommonFilesDir();
        dir = common == s_.windows_dir ? s_.system_dir : common + "System/";
      } else if (macro == "$(msdaopath)") {
        auto path = s_.registry.GetString(reg::Hive::kLocalMachine, kDaoKey, "Path");
        if (path && !path->empty()) {
          dir = path->substr(0, path->rfind('/') + 1);
        } else {
          dir = CommonFilesDir() + "Microsoft Shared/" + "DAO/";
          RememberDaoPath(*dir + "DAO3032.DLL");
        }
      }
      if (dir) return WithTrailingSlash(*dir) + std::string(rest);
    }
  }
  if (!text.empty() && text.front() == '/') return std::string(text);
  return WithTrailingSlash(s_.install_dir) + std::string(text);
}

std::string SetupList::ResolveDestDir(std::string_view text) {
  return WithTrailingSlash(ResolveDirMacro(text));
}

FileLine SetupList::SplitFileLine(std::string_view line) {
  LineContext context;
  context.resolve_dir = [this](std::string_view text) { return ResolveDestDir(text); };
  context.drive_readable = [this](const std::string& dir) {
    while (true) {
      const base::Result<int64_t> space = s_.toolkit.DiskSpaceFree(dir);
      if (space) return true;
      const std::string text =
          space.error().message + "\nKann Laufwerk nicht lesen " + dir +
          "\nBitte stellen Sie sicher, daß das Laufwerk geschlossen und die Diskette "
          "formatiert und fehlerfrei ist";
      if (s_.Ask(text, s_.title, Buttons::kRetryCancel, Icon::kWarning) != Answer::kRetry)
        return false;
    }
  };
  SplitResult result = kestrin::SplitFileLine(line, s_.split, context);
  if (!result.ok()) {
    ReportInvalidLine(line, result.error);
    s_.AbortSetup();
  }
  return std::move(result.line);
}

void SetupList::AppendLog(std::string_view kind, std::string_view value) {
  s_.AppendLog(kind, value);
}

namespace {

void WriteLine(std::string& out, std::string_view line) {
  out += line;
  out += "\r\n";
}

// The section `name` of the previous record, as it stands.
void CopyPreviousSection(std::string& out, const std::vector<std::string>& old_lines,
                         const std::string& name) {
  bool copying = false;
  for (const std::string& line : old_lines) {
    if (!line.empty() && line.front() == '[')
      copying = line.size() >= 2 && line.substr(1, line.size() - 2) == name;
    if (copying) WriteLine(out, line);
  }
}

}  // namespace

void SetupList::CloseRecordSection(std::string& out, int component) {
  const ComponentEntry& c = s_.components[component];
  if (component == 0) {
    WriteLine(out, "InstallSource=" + s_.source_dir);
    if (s_.form.cd_setup.enabled)
      WriteLine(out, std::string("InstallCD=") + (s_.form.cd_setup.checked ? "True" : "False"));
  }
  if (c.installed == "*")
    WriteLine(out, "Installed=" + s_.today());
  else if (c.installed.size() > 1)
    WriteLine(out, "Installed=" + c.installed);
  out += c.log;
  WriteLine(out, "");
}

base::Result<std::string> SetupList::BuildInstallRecord() {
  const bool existing = s_.mode == InstallMode::kExisting;
  const std::string source_path =
      (s_.mode == InstallMode::kModify ? s_.install_dir : s_.source_dir) + "setup.lst";
  const auto source = ReadWholeFile(source_path);
  if (!source) return base::Fail("Kann Datei nicht öffnen:\n" + source_path);
  // The previous record, read whole before anything is written over it.
  const std::vector<std::string> old_lines =
      SplitLines(DecodeText(ReadWholeFile(s_.install_dir + "setup.lst").value_or("")));
  if (!s_.previous.empty()) s_.previous[0].name = "Setup";

  std::string out;
  int current = 0;
  bool copy = true;
  for (const std::string& raw : SplitLines(DecodeText(*source))) {
    const std::string line(TrimBlanks(raw));
    const bool header = !line.empty() && line.front() == '[';
    const std::string lower = header ? base::ToLowerAscii(line) : std::string();
    if (header && lower == "[setup]") {
      WriteLine(out, "");
      if (existing) {
        copy = false;
        CopyPreviousSection(out, old_lines, "Setup");
        continue;
      }
    } else if (header && lower != "[bootsetup]") {
      if (copy) CloseRecordSection(out, current);
      // A list that names more sections than were read (it changed meanwhile) gets the
      // extra ones written as they stand.
      if (current < s_.ComponentCount()) ++current;
      const ComponentEntry& c = s_.components[current];
      copy = !existing || c.update_state < 0 || !c.installed.empty();
      if (!copy) {
        CopyPreviousSection(out, old_lines, c.name);
        continue;
      }
    }
    if (copy && !line.empty() && !line.starts_with("Install")) WriteLine(out, line);
  }
  if (copy) CloseRecordSection(out, current);
  if (existing) CopyDroppedComponents(out, old_lines);
  return out;
}

void SetupList::CopyDroppedComponents(std::string& out, const std::vector<std::string>& old_lines) {
  for (size_t p = 1; p < s_.previous.size(); ++p) {
    const PreviousComponent& prev = s_.previous[p];
    if (prev.installed.empty()) continue;
    bool named = false;
    for (int i = 1; i <= s_.ComponentCount(); ++i)
      if (s_.components[i].name == prev.name) named = true;
    if (!named) CopyPreviousSection(out, old_lines, prev.name);
  }
}

base::Result<void> SetupList::WriteInstallRecord() {
  const base::Result<std::string> text = BuildInstallRecord();
  if (!text) return text.error();
  const std::string temp = s_.install_dir + "~setup.tmp";
  const std::string target = s_.install_dir + "setup.lst";
  // The user knows the record, not its temporary twin: every failure names setup.lst.
  const auto fail = [&](int error) {
    ::unlink(temp.c_str());
    return base::Fail("Kann Datei nicht schreiben:\n" + target + "\n" + std::strerror(error),
                      error);
  };
  const int fd = ::open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return fail(errno);  // unlink leaves a directory in the way alone
  size_t done = 0;
  while (done < text->size()) {
    const ssize_t n = ::write(fd, text->data() + done, text->size() - done);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      const int error = n < 0 ? errno : ENOSPC;
      ::close(fd);
      return fail(error);
    }
    done += static_cast<size_t>(n);
  }
  const int synced = ::fsync(fd) == 0 ? 0 : errno;
  if (::close(fd) != 0 && synced == 0) return fail(errno);
  if (synced != 0) return fail(synced);
  if (::rename(temp.c_str(), target.c_str()) != 0) return fail(errno);  // one step over the old
  return {};
}

}  // namespace kestrin
