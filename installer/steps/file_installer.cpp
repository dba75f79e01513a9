#include "steps/file_installer.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <climits>
#include <cstring>
#include <vector>

#include "base/text.h"
#include "registry/registry.h"
#include "steps/destination_dir.h"
#include "steps/drive_kind.h"
#include "steps/install_steps.h"
#include "steps/path_label.h"
#include "steps/progress_bar.h"
#include "steps/remembered_dir.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "steps/shell_folders.h"
#include "steps/split_file_joiner.h"
#include "steps/version_rule.h"
#include "steps/versioned_copy.h"
#include "sysroot/system_root.h"
#include "toolkit/setup_toolkit.h"
#include "toolkit/stop_request.h"

namespace kestrin {

namespace {

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string ToUpperAscii(std::string_view text) {
  std::string out(text);
  for (char& c : out)
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  return out;
}

bool HasEntries(const std::string& dir) {
  DIR* d = ::opendir(dir.c_str());
  if (!d) return false;
  bool any = false;
  while (dirent* e = ::readdir(d)) {
    if (std::strcmp(e->d_name, ".") != 0 && std::strcmp(e->d_name, "..") != 0) {
      any = true;
      break;
    }
  }
  ::closedir(d);
  return any;
}

// A name as a field of a generated file line: quoted when it holds a comma or blanks at its
// ends; nullopt when it cannot be written at all.
std::optional<std::string> NameField(const std::string& name) {
  if (name.find('"') != std::string::npos) return std::nullopt;
  if (name.find(',') == std::string::npos && TrimBlanks(name) == name) return name;
  return "\"" + name + "\"";
}

std::string QuoteForCommand(const std::string& text) {
  std::string out = "'";
  for (char c : text) {
    if (c == '\'')
      out += "'\\''";
    else
      out += c;
  }
  return out + "'";
}

}  // namespace

std::string QueuedCommand(const std::string& source_dir, std::string command, bool windows95) {
  const size_t os = command.find("$(OS)");
  if (os != std::string::npos) command.replace(os, 5, windows95 ? "win95" : "nt4");
  return QuoteForCommand(source_dir) + command;
}

void FileInstaller::BeginJournal(const std::vector<std::string>& made_dirs) {
  if (!s_.journal.active()) {
    // A journal left here by a killed run is rolled back before a new one starts.
    if (RunEnd end = RunJournal::RecoverLeftover(s_, s_.install_dir)) s_.End(end.exit_code());
    for (base::Result<void> begun; !(begun = s_.journal.Begin(s_.install_dir));) {
      const Answer answer = s_.Ask("Kann Datei nicht erstellen:\n" + s_.install_dir +
                                       RunJournal::kFileName + "\n" + begun.error().message,
                                   s_.message_title, Buttons::kAbortRetryIgnore, Icon::kWarning, 1);
      if (answer == Answer::kAbort) s_.AbortSetup();
      if (answer == Answer::kIgnore) return;
    }
  }
  // The levels this run made before its journal could exist there come first.
  for (const std::string& dir : made_dirs) s_.journal.CreatedDir(dir);
  // A library's own registration and unregistration write and delete its type library in the
  // system directory, which the journal cannot see file by file.
  std::vector<std::string> kept_dirs = s_.toolkit.ShellDirs();
  kept_dirs.push_back(sysroot::SystemRoot::SystemDir().string());
  s_.journal.KeepMachineState(s_.registry, kept_dirs);
}

void FileInstaller::CopyStep() {
  ArmStopSignals();
  s_.components[0].installed = "*";
  s_.current_component = 0;

  const std::string dir = WithoutTrailingSlash(s_.install_dir);
  std::vector<std::string> created;
  if (RunEnd end = RunJournal::RecoverLeftover(s_, s_.install_dir)) s_.End(end.exit_code());
  base::UniqueFd root_lock = RunJournal::LockRoot();
  for (const std::string& level : MissingLevels(dir)) {
    if (::mkdir(level.c_str(), 0755) == 0) {
      created.push_back(level);
      continue;
    }
    if (errno == EEXIST) continue;
    const std::string reason = std::strerror(errno);
    for (auto it = created.rbegin(); it != created.rend(); ++it) ::rmdir(it->c_str());
    root_lock.Reset();
    s_.Ask("Verzeichnis " + dir + " konnte nicht erstellt werden.\n" + reason, "Setup",
           Buttons::kOk, Icon::kError);
    s_.AbortSetup();
  }
  (void)s_.journal.Begin(s_.install_dir);  // a failure is told by BeginJournal
  root_lock.Reset();
  BeginJournal(created);
  // Every level made is logged, so removal takes away all of them, not just the last.
  for (const std::string& level : created) s_.AppendLog("CreateDir", level);
  SeedShellFolders(s_);

  s_.form.progress = 0;
  s_.copy.current_disk = 1;
  s_.copy.byte_total = 0;
  s_.Refresh();
  s_.journal.ValueBefore(s_.registry, reg::Hive::kCurrentUser, RememberedDir(s_).Key(), "Path");
  s_.steps.WriteRememberedDir(s_);

  for (int i = 0; i <= s_.ComponentCount(); ++i) {
    ComponentEntry& c = s_.components[i];
    if (c.selected != 1 || !s_.FilesCopied(c)) continue;
    c.installed = "*";
    InstallComponent(i);
  }
}

void FileInstaller::InstallComponent(int component) {
  ArmStopSignals();
  BeginJournal();
  SeedShellFolders(s_);
  s_.current_component = component;
  const ComponentEntry& c = s_.components[component];
  const bool copied = s_.FilesCopied(c);
  const std::string items = c.items;
  const bool windows95 = (s_.toolkit.GetWinPlatform() & 2) != 0;
  for (const std::string& line : SplitLines(items)) {
    if (StopRequested()) s_.AbortSetup();
    if (line.empty()) continue;
    if (line.front() == '$') {
      if (copied)
        s_.command_queue += QueuedCommand(s_.source_dir, line.substr(1), windows95) + "\n";
      continue;
    }
    if (!copied) {
      // Left on the medium: only the files for the Windows and system directories come.
      const auto fields = SplitFields(line);
      if (!fields || fields->size() < 5 || (*fields)[4].rfind("$(Win", 0) != 0) continue;
    }
    InstallFileLine(line);
  }
}

int FileInstaller::DriveKind() {
  if (s_.copy.source_drive_kind < 0)
    s_.copy.source_drive_kind =
        s_.copy.drive_kind ? s_.copy.drive_kind(s_.source_dir) : SourceDriveKind(s_.source_dir);
  return s_.copy.source_drive_kind;
}

void FileInstaller::WaitForSourceFile(int disk, const std::string& name) {
  const int kind = DriveKind();
  std::string text;
  switch (kind) {
    case kDriveUnknown:
    case kDriveRemovable:
      text = "Bitte legen Sie die folgende Diskette ein:\n'Diskette " + std::to_string(disk) +
             "' in Laufwerk " + WithoutTrailingSlash(s_.source_dir);
      break;
    case kDriveRemote:
      text = "Bitte überprüfen Sie die Verbindung zum Laufwerk " + s_.source_dir;
      break;
    case kDriveCdRom:
      text = "Bitte legen Sie die folgende CD-ROM ein:\n'CD-ROM " + std::to_string(disk) +
             "' in Laufwerk " + WithoutTrailingSlash(s_.source_dir);
      break;
    default:
      return;  // fixed drives and RAM disks hold what they hold
  }
  while (true) {
    const int fd = ::open((s_.source_dir + name).c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
    if (fd >= 0) {
      ::close(fd);
      return;
    }
    if (s_.Ask(text, s_.message_title, Buttons::kOkCancel, Icon::kWarning) == Answer::kCancel)
      s_.AbortSetup();
    if (StopRequested()) s_.AbortSetup();
  }
}

bool FileInstaller::MarkedChanged(const std::string& path) const {
  for (const ChangedFileEntry& entry : s_.form.changed_files)
    if (entry.marked && base::EqualsIgnoringAsciiCase(entry.path, path)) return true;
  return false;
}

void FileInstaller::OverwriteWarning() {
  if (s_.copy.overwrite_answered) return;
  while (true) {
    if (s_.Ask("Setup wird nun vorhandene Dateien ersetzen. Dies kann möglicherweise zu "
               "Datenverlust in vorhandenen Anwendungen führen\nMöchten Sie Setup abbrechen?",
               s_.title, Buttons::kYesNo, Icon::kWarning) == Answer::kYes) {
      s_.Ask(
          "Bitte führen Sie Setup erneut aus, und wählen Sie einen neuen Pfad für die "
          "Anwendungsdateien",
          s_.title, Buttons::kOk, Icon::kInformation);
      s_.AbortSetup();
    }
    if (s_.Ask("Installationen über bereits vorhandene Installationen ohne diese zuerst zu "
               "entfernen, kann zu einer fehlerhaften Installation führen oder zukünftige "
               "Versuche, die Installation zu entfernen, können fehlschlagen \nSind Sie "
               "sicher, daß Sie fortfahren möchten?",
               s_.title, Buttons::kYesNo, Icon::kWarning, 1) == Answer::kYes) {
      s_.copy.overwrite_answered = true;
      return;
    }
  }
}

bool FileInstaller::Decide(const FileLine& f, std::string& dest_dir, bool& left_in_place) {
  left_in_place = false;
  if (!MakeDestinationDir(s_, f.dest_dir)) {
    ++s_.copy.passed_over;  // its Note names the directory
    return false;
  }
  dest_dir = WithTrailingSlash(s_.toolkit.GetLongPathName(f.dest_dir));
  const std::string dest = dest_dir + f.dest_name;
  const bool exists = Exists(dest);
  if (exists && MarkedChanged(dest)) {
    s_.AppendLog("Note", f.source_name + ": Aus alter Installation übernommen");
    return false;
  }
  s_.form.label_status2 = ShortenPathForLabel("Ziel-File: ", dest, s_.status_fits);
  s_.Refresh();
  if (!f.shared && !f.system_file && exists) OverwriteWarning();
  if (base::EqualsIgnoringAsciiCase(f.dest_name, "CTL3D32.DLL") &&
      !(s_.toolkit.GetWinPlatform() & 1))
    return false;
  const bool copy = VersionRuleCopies(SourceVersion(f, s_.source_dir), ReadFileVersion(dest),
                                      ModifiedDate(dest), f.date);
  if (!copy) {
    // Left in place, logged as installed: kept aside, so an abort gives it back unchanged. A
    // file that cannot be kept stays as it is either way; only its undo is lost.
    (void)s_.journal.KeepAside(dest);
    LogInstalledFile(s_, dest, f.shared, true);
    left_in_place = true;
  }
  return copy;
}

void FileInstaller::QueueRegistration(const FileLine& f, const std::string& dest_dir) {
  if (f.registration.empty()) return;
  std::string registration = ToUpperAscii(f.registration);
  if (registration != "$(DLLSELFREGISTER)" && registration != "$(EXESELFREGISTER)" &&
      registration != "$(FONT)" && registration != "$(REMOTE)") {
    // A registry script: a bare name lies in the destination directory.
    registration = f.registration;
    if (registration.find('/') == std::string::npos)
      registration = dest_dir + registration;
    else if (registration.front() != '/')
      registration = WithTrailingSlash(s_.install_dir) + registration;
  }
  s_.copy.registration_queue.push_back(
      {dest_dir + f.dest_name, registration, s_.current_component});
}

void FileInstaller::InstallFileLine(std::string_view text) {
  if (StopRequested()) s_.AbortSetup();
  if (const auto fields = SplitFields(text);
      fields && fields->size() >= 3 && (*fields)[2].find_first_of("*?") != std::string::npos) {
    InstallWildcardLine(*fields);
    return;
  }
  const bool was_in_progress = s_.split.in_progress;
  SetupList list(s_);
  const FileLine f = list.SplitFileLine(text);
  const bool marker = !f.split.empty();
  const bool part = f.continuation || marker || was_in_progress;
  const bool first = part && !was_in_progress;
  const bool last = part && was_in_progress && !f.continuation && !marker;

  if (f.disk != s_.copy.current_disk || !HasEntries(s_.source_dir)) {
    WaitForSourceFile(f.disk, f.source_name);
    s_.copy.current_disk = f.disk;
  }
  s_.form.label_status1 =
      ShortenPathForLabel("Quell-File: ", s_.source_dir + f.source_name, s_.status_fits);
  s_.Refresh();

  if (part)
    InstallFilePart(f, first, last);
  else
    InstallWholeFile(f);

  if (!f.continuation && !marker) {
    CopyState& copy = s_.copy;
    copy.byte_total += f.short_last_part ? copy.join_first.size : f.size;
    ShowProgress(s_);
  }
  s_.Refresh();
}

void FileInstaller::InstallWholeFile(const FileLine& f) {
  std::string dest_dir;
  bool left_in_place = false;
  if (Decide(f, dest_dir, left_in_place)) {
    const size_t slash = f.source_name.rfind('/');
    const std::string sub = slash == std::string::npos ? "" : f.source_name.substr(0, slash + 1);
    const std::string name = f.source_name.substr(sub.size());
    if (VersionedCopy(s_).Copy(s_.source_dir + sub, dest_dir, name, f.dest_name, f.shared))
      QueueRegistration(f, dest_dir);
  } else if (left_in_place) {
    QueueRegistration(f, dest_dir);
  }
}

void FileInstaller::InstallFilePart(const FileLine& f, bool first, bool last) {
  CopyState& copy = s_.copy;
  SplitFileJoiner joiner(s_);
  auto pass_over = [&] {
    copy.join_copy = false;
    SplitFileJoiner::Remove();
    LogPassedOver(s_,
                  copy.join_dest_dir + copy.join_first.dest_name + " konnte nicht erstellt werden");
  };
  if (first) {
    copy.join_open = true;
    copy.join_first = f;
    bool left_in_place = false;
    copy.join_copy = Decide(f, copy.join_dest_dir, left_in_place);
    if (left_in_place) QueueRegistration(f, copy.join_dest_dir);
    if (copy.join_copy && !joiner.Open()) pass_over();
  }
  if (copy.join_copy && !joiner.Append(s_.source_dir + f.source_name)) pass_over();
  if (!last) return;
  if (copy.join_copy) InstallJoinedFile(f);
  SplitFileJoiner::Remove();
  copy.join_open = false;
  copy.join_copy = false;
}

void FileInstaller::InstallJoinedFile(const FileLine& last_part) {
  CopyState& copy = s_.copy;
  // The joined file takes the first part's mode and time, as a whole source would.
  struct stat first_part {};
  if (::stat((s_.source_dir + copy.join_first.source_name).c_str(), &first_part) == 0) {
    const std::string joined = SplitFileJoiner::Path();
    ::chmod(joined.c_str(), first_part.st_mode & 07777);
    const struct timespec times[2] = {first_part.st_atim, first_part.st_mtim};
    ::utimensat(AT_FDCWD, joined.c_str(), times, 0);
  }
  FileLine whole = copy.join_first;
  if (!last_part.registration.empty()) whole.registration = last_part.registration;
  if (VersionedCopy(s_).Copy(SplitFileJoiner::Dir(), copy.join_dest_dir,
                             SplitFileJoiner::kJoinedName, whole.dest_name, whole.shared))
    QueueRegistration(whole, copy.join_dest_dir);
}

void FileInstaller::InstallWildcardLine(const std::vector<std::string>& fields) {
  const std::string& pattern = fields[2];
  const std::string replacement = fields.size() > 3 ? fields[3] : "";
  const std::string dir_text = fields.size() > 4 ? fields[4] : "";
  const size_t slash = pattern.rfind('/');
  const std::string sub = slash == std::string::npos ? "" : pattern.substr(0, slash + 1);
  const std::string file_part = pattern.substr(sub.size());

  std::vector<std::string> names;
  if (DIR* d = ::opendir((s_.source_dir + sub).c_str())) {
    while (dirent* e = ::readdir(d)) {
      const std::string name = e->d_name;
      if (name.empty() || name.front() == '.') continue;
      if (::fnmatch(file_part.c_str(), name.c_str(), FNM_CASEFOLD) == 0) names.push_back(name);
    }
    ::closedir(d);
  }
  std::sort(names.begin(), names.end());

  std::vector<std::string> dirs;
  for (const std::string& name : names) {
    struct stat st {};
    if (::stat((s_.source_dir + sub + name).c_str(), &st) != 0) continue;
    if (S_ISDIR(st.st_mode)) {
      dirs.push_back(name);
      continue;
    }
    std::string dest = base::ToLowerAscii(name);
    if (!dest.empty() && dest.back() == '_' && !replacement.empty())
      dest.back() = replacement.front();
    const auto source_field = NameField(sub + name);
    const auto dest_field = NameField(dest);
    if (!source_field || !dest_field) continue;  // a name no file line can carry
    const FileDate date = FileDateOf(st.st_mtime);
    const int64_t size = std::min<int64_t>(st.st_size, INT32_MAX);
    InstallFileLine("1,," + *source_field + "," + *dest_field + "," + dir_text + ",,," +
                    std::to_string(date.month) + "/" + std::to_string(date.day) + "/" +
                    std::to_string(date.year) + "," + std::to_string(size) + ",,,,");
  }
  for (const std::string& name : dirs) {
    const auto source_field = NameField(sub + name + "/" + file_part);
    if (!source_field || name.find(',') != std::string::npos) continue;
    const std::string dest_dir_text = dir_text.empty() ? name : WithTrailingSlash(dir_text) + name;
    InstallFileLine("1,," + *source_field + "," + replacement + "," + dest_dir_text);
  }
}

}  // namespace kestrin
