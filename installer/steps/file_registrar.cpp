#include "steps/file_registrar.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "registry/reg_script.h"
#include "registry/registry.h"
#include "steps/copy_state.h"
#include "steps/install_log.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "toolkit/setup_toolkit.h"
#include "toolkit/stop_request.h"
#include "toolkit/system_toolkit.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr char kRegisterFailed[] = "Fehler bei der Registrierung der Datei '|1'";
constexpr char kRemoteRefused[] =
    "Fehler: 'SETUP.LST' beinhaltet keine Information über die Registrierung von der "
    "Remote-Komponente '|1'.  Diese Information sollte unter dem Schlüssel '|2' in der "
    "SETUP.LST vorhanden sein.";

std::string FileName(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

constexpr char kClassList[] = "SOFTWARE\\Classes\\CLSID";

// Each registered class's library: the class id and its InprocServer32. A hive that cannot be
// read shows none, and no registration is then taken over.
std::map<std::string, std::string> InprocServers(reg::Registry& registry) {
  std::map<std::string, std::string> servers;
  try {
    for (const std::string& clsid : registry.SubKeys(reg::Hive::kLocalMachine, kClassList)) {
      const std::string key = std::string(kClassList) + "\\" + clsid + "\\InprocServer32";
      if (auto path = registry.GetString(reg::Hive::kLocalMachine, key, "")) servers[clsid] = *path;
    }
  } catch (const reg::RegistryError&) {
    servers.clear();  // an unreadable hive shows no class (see above)
  }
  return servers;
}

// The other library whose classes `path` took over in its registration, when it is still
// there: removing `path` registers it again.
std::string TakenOver(const std::map<std::string, std::string>& before,
                      const std::map<std::string, std::string>& after, const std::string& path) {
  for (const auto& [clsid, server] : after) {
    const auto old = before.find(clsid);
    if (server != path || old == before.end() || old->second == path) continue;
    std::error_code ec;
    if (fs::is_regular_file(old->second, ec)) return old->second;
  }
  return {};
}

}  // namespace

bool IsExecutableProgram(const std::string& path) {
  struct stat st {};
  if (::stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode) || !(st.st_mode & 0111)) return false;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char magic[4] = {};
  const ssize_t n = ::read(fd, magic, 4);
  ::close(fd);
  const bool elf = n == 4 && std::memcmp(magic,
                                         "\x7F"
                                         "ELF",
                                         4) == 0;
  const bool script = n >= 2 && magic[0] == '#' && magic[1] == '!';
  return elf || script;
}

std::string CommandWord(const std::string& path) {
  if (path.find_first_of(" ,") == std::string::npos &&
      path.find_first_of("\"'\\$`") == std::string::npos)
    return path;
  std::string out = "\"";
  for (char c : path) {
    if (c == '"' || c == '\\' || c == '$' || c == '`') out += '\\';
    out += c;
  }
  return out + "\"";
}

std::string FileRegistrar::FontTableDir() {
  if (const char* data = std::getenv("XDG_DATA_HOME"); data && *data)
    return (fs::path(data) / "fonts").string();
  const char* home = std::getenv("HOME");
  return (fs::path(home && *home ? home : "/tmp") / ".local" / "share" / "fonts").string();
}

void FileRegistrar::RemoveFontLink(RunJournal& journal, const std::string& font_path) {
  const fs::path link = fs::path(FontTableDir()) / FileName(font_path);
  std::error_code ec;
  if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == fs::path(font_path))
    journal.RemoveFile(link.string());
}

void FileRegistrar::RegisterQueuedFiles() {
  // Indexed: an abort in the middle ends the program with the queue as it stands.
  for (size_t i = 0; i < s_.copy.registration_queue.size(); ++i) {
    if (StopRequested()) s_.AbortSetup();
    const RegistrationEntry entry = s_.copy.registration_queue[i];
    s_.current_component = entry.component;
    if (entry.registration == "$(FONT)")
      RegisterFont(entry.path);
    else if (entry.registration == "$(DLLSELFREGISTER)")
      RegisterLibrary(entry);
    else if (entry.registration == "$(EXESELFREGISTER)")
      RegisterProgram(entry);
    else if (entry.registration == "$(REMOTE)")
      RefuseRemote(entry);
    else
      ImportScript(entry);
    s_.Refresh();
  }
  s_.copy.registration_queue.clear();
}

void FileRegistrar::RegisterFont(const std::string& path) {
  // fontconfig reads the user's font directory on its own; a link there puts the installed
  // file into every program's font list. It is journaled for an abort; removing the font file
  // takes it away (RemoveFontLink), so no dangling link is left outside the system root.
  const fs::path table = FontTableDir();
  const fs::path link = table / FileName(path);
  std::error_code ec;
  if (fs::path(path).parent_path() == table) return;
  if (fs::is_symlink(link, ec) && fs::read_symlink(link, ec) == fs::path(path)) return;
  while (true) {
    if (fs::exists(link, ec) || fs::is_symlink(link, ec)) return;  // a font of that name is there
    const std::string reason = LinkFont(path, link.string());
    if (reason.empty()) break;
    if (!RetryRegistration(path, reason)) return;
  }
  // The font-change notice: fontconfig's cache follows the directory's time stamp; fc-cache
  // refreshes it at once where it is installed.
  const std::string fc_cache = FindOnPath("fc-cache");
  // Without a font cache tool the desktop finds the font at its next scan.
  if (!fc_cache.empty())
    (void)s_.toolkit.RunAndWait(CommandWord(fc_cache) + " " + CommandWord(table), 7);
}

std::string FileRegistrar::LinkFont(const std::string& path, const std::string& link) {
  // An account may lack every level (~/.local, ~/.local/share, fonts): each is made, topmost
  // first, and journaled before it is made.
  std::vector<fs::path> missing;
  std::error_code ec;
  for (fs::path level = fs::path(link).parent_path();
       !level.empty() && level != level.parent_path() && !fs::exists(level, ec);
       level = level.parent_path())
    missing.push_back(level);
  for (auto level = missing.rbegin(); level != missing.rend(); ++level) {
    s_.journal.CreatedDir(level->string());
    if (!fs::create_directory(*level, ec) && ec) return level->string() + ": " + ec.message();
  }
  s_.journal.NewFile(link);
  fs::create_symlink(path, link, ec);
  return ec ? link + ": " + ec.message() : std::string();
}

bool FileRegistrar::RetryRegistration(const std::string& name, const std::string& reason) {
  std::string text = FillPlaceholders(kRegisterFailed, name);
  if (!reason.empty()) text += "\n" + reason;
  const Answer answer = s_.Ask(text, s_.title, Buttons::kAbortRetryIgnore, Icon::kWarning);
  if (answer == Answer::kAbort) s_.AbortSetup();
  if (answer == Answer::kIgnore) {
    LogPassedOver(s_, s_.current_component, name + " konnte nicht registriert werden");
    return false;
  }
  return true;
}

void FileRegistrar::RegisterLibrary(const RegistrationEntry& entry) {
  while (true) {
    long result = -1;
    const auto before = InprocServers(s_.registry);
    try {
      result = s_.toolkit.SelfRegisterLibrary(entry.path);
    } catch (const std::exception&) {
      result = -1;  // a library whose entry point throws has not registered itself
    }
    if (result == 0) {
      s_.AppendLog("DllSelfRegister", entry.path);
      const std::string previous = TakenOver(before, InprocServers(s_.registry), entry.path);
      if (!previous.empty()) s_.AppendLog("DllPrevious", previous);
      return;
    }
    if (!RetryRegistration(entry.path, {})) return;
  }
}

void FileRegistrar::RegisterProgram(const RegistrationEntry& entry) {
  // A script with its run bit is started like an ELF program: the list names it for
  // registration as it names any other program, and the system runs both the same way.
  while (true) {
    const base::Result<void> ran =
        IsExecutableProgram(entry.path)
            ? s_.toolkit.RunAndWait(CommandWord(entry.path) + " /REGSERVER", 7)
            : base::Fail("keine ausführbare Programmdatei");
    if (ran) {
      s_.AppendLog("ExeSelfRegister", entry.path);
      s_.Refresh();
      return;
    }
    if (!RetryRegistration(entry.path, ran.error().message)) return;
  }
}

void FileRegistrar::ImportScript(const RegistrationEntry& entry) {
  const int fd = ::open(entry.registration.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    s_.Ask("Die Registrierungsdatei '" + entry.registration +
               "' kann nicht registriert werden, weil sie nicht gefunden wurde.\n" +
               std::strerror(errno),
           s_.title, Buttons::kOk, Icon::kWarning);
    s_.AbortSetup();
  }
  ::close(fd);
  while (true) {
    try {
      JournalScript(entry.registration);
      s_.registry.ImportRegFile(entry.registration);
      s_.Refresh();
      return;
    } catch (const std::exception& e) {
      // The import refuses a script whole; the user decides with the reason in view.
      if (!RetryRegistration(entry.registration, e.what())) return;
    }
  }
}

void FileRegistrar::JournalScript(const std::string& path) {
  // What the script will change is noted first, so an abort puts the values back. A script
  // that cannot be read or parsed changes nothing (the import refuses it whole).
  std::ifstream in(path, std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::vector<reg::RegEdit> edits;
  try {
    edits = reg::ParseRegText(text, path);
  } catch (const reg::RegistryError&) {
    return;  // the import refuses the script too, so nothing needs noting
  }
  for (const reg::RegEdit& edit : edits) {
    switch (edit.kind) {
      case reg::RegEdit::Kind::kCreateKey:
        s_.journal.KeyBefore(s_.registry, edit.hive, edit.key);
        break;
      case reg::RegEdit::Kind::kSetValue:
      case reg::RegEdit::Kind::kDeleteValue:
        s_.journal.ValueBefore(s_.registry, edit.hive, edit.key, edit.name);
        break;
      case reg::RegEdit::Kind::kDeleteKey:
        break;  // a removed key and its subtree are not brought back
    }
  }
}

void FileRegistrar::RefuseRemote(const RegistrationEntry& entry) {
  ++s_.copy.remote_count;
  s_.Ask(FillPlaceholders(kRemoteRefused, FileName(entry.path),
                          "Remote" + std::to_string(s_.copy.remote_count)),
         s_.title, Buttons::kOk, Icon::kWarning);
  s_.AbortSetup();
}

}  // namespace kestrin
