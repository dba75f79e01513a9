#include "steps/versioned_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <stdexcept>

#include "registry/registry.h"
#include "steps/destination_dir.h"
#include "steps/install_log.h"
#include "steps/install_steps.h"
#include "steps/progress_bar.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "steps/shared_count.h"
#include "steps/ver_install_file.h"
#include "toolkit/setup_toolkit.h"
#include "toolkit/stop_request.h"

namespace kestrin {

namespace {

struct CopyError {
  uint32_t flag;
  const char* text;
};

// Errors the user may retry or pass over, in the order they are looked for.
constexpr CopyError kRetryable[] = {
    {kVifWriteProt, "Zieldatei ist schreibgeschützt"},
    {kVifFileInUse,
     "Zieldatei in Verwendung. Bitte stellen Sie sicher, daß alle anderen Anwendungen "
     "geschlossen sind"},
    {kVifOutOfSpace, "Nicht genügend Speicher im Ziellaufwerk"},
    {kVifAccessViolation, "Zugriffsfehler beim Kopieren der Datei"},
    {kVifSharingViolation, "Fehler beim Freigeben während des Kopierens der Datei"},
    {kVifOutOfMemory, "Nicht genügend Speicher beim Kopieren der Datei"},
};

// Errors that end the file's installation with a notice.
constexpr CopyError kFinal[] = {
    {kVifCannotCreate, "Temporäre Datei kann nicht angelegt werden"},
    {kVifCannotDelete, "Kann bestehende Zieldatei nicht löschen"},
    {kVifCannotRename, "Temporäre Datei kann nicht umbenannt werden"},
    {kVifCannotReadSrc, "Kann Quelldatei nicht lesen"},
    {kVifCannotReadDst, "Kann Attribute der Zieldatei nicht lesen"},
    {kVifBuffTooSmall, "Interner Kopierfehler"},
};

// The first of `errors` whose flag is set, or none.
template <size_t N>
const CopyError* FirstError(const CopyError (&errors)[N], uint32_t flags) {
  for (const CopyError& e : errors)
    if (flags & e.flag) return &e;
  return nullptr;
}

bool Exists(const std::string& path) {
  struct stat st {};
  return ::lstat(path.c_str(), &st) == 0;
}

std::string Reason(int error) {
  return error ? std::string("\n") + std::strerror(error) : "";
}

}  // namespace

void LogInstalledFile(SetupSession& s, const std::string& path, bool shared, bool existed_before) {
  if (shared) {
    // The count as it was, so an abort restores it exactly (a file that was there uncounted
    // keeps no count of 1 behind).
    s.journal.ValueBefore(s.registry, reg::Hive::kLocalMachine, kSharedDllsKey,
                          SharedCount(s).CountName(path));
    s.steps.IncrementSharedCount(s, path, existed_before);
    s.AppendLog("SharedFile", path);
  } else {
    s.AppendLog("PrivateFile", path);
  }
}

void LogPassedOver(SetupSession& s, const std::string& note) {
  LogPassedOver(s, s.current_component, note);
}

base::Result<void> VersionedCopy::SourceOpens(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return base::Fail(std::strerror(errno), errno);
  ::close(fd);
  struct stat st {};
  if (::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
    return base::Fail(std::strerror(EISDIR), EISDIR);
  return {};
}

bool VersionedCopy::PassOver(const std::string& message) {
  if (s_.copy.copy_error_answered) return true;
  const Answer answer = s_.Ask(
      message +
          "\nWenn Sie einen Kopierfehler übergehen, wird die Datei nicht kopiert. Aus diesem "
          "Grund kann die Anwendung fehlerhaft sein. Möchten Sie diesen Fehler übergehen?",
      s_.title, Buttons::kYesNo, Icon::kQuestion, 1);
  s_.copy.copy_error_answered = true;
  return answer == Answer::kYes;
}

bool VersionedCopy::Retried(const std::function<base::Result<void>()>& attempt,
                            const Retry& retry) {
  for (base::Result<void> done; !(done = attempt());) {
    if (retry.interruptible && StopRequested()) s_.AbortSetup();
    const Answer answer = s_.Ask(retry.message + "\n" + done.error().message, retry.title,
                                 Buttons::kAbortRetryIgnore, Icon::kWarning, 1);
    if (answer == Answer::kAbort) s_.AbortSetup();
    if (answer == Answer::kIgnore) {
      LogPassedOver(s_, retry.passed_over);
      return false;
    }
  }
  return true;
}

bool VersionedCopy::SourceReady(const std::string& source) {
  // A failed open may have been interrupted to stop the run.
  return Retried([&] { return SourceOpens(source); },
                 {"Kann Datei nicht öffnen:\r\n" + source, s_.message_title,
                  source + " nicht gefunden", true});
}

bool VersionedCopy::Journaled(const std::string& dest, bool existed) {
  if (!existed) {
    s_.journal.NewFile(dest);
    return true;
  }
  return Retried([&] { return s_.journal.KeepAside(dest); },
                 {dest + "\r\nKann Datei nicht sichern", s_.title,
                  dest + " konnte nicht erstellt werden", false});
}

bool VersionedCopy::Copy(const std::string& src_dir, const std::string& dest_dir_in,
                         const std::string& src_name, const std::string& dest_name, bool shared) {
  if (!SourceReady(src_dir + src_name)) return false;
  if (!MakeDestinationDir(s_, dest_dir_in)) {
    LogPassedOver(s_, dest_dir_in + " konnte nicht erstellt werden");
    return false;
  }
  const std::string dest_dir = WithTrailingSlash(s_.toolkit.GetLongPathName(dest_dir_in));
  const std::string dest = dest_dir + dest_name;
  const bool existed = Exists(dest);
  // The old file is kept aside (or the new one noted) before anything is written.
  if (!Journaled(dest, existed)) return false;

  const bool installed = Install(src_dir, dest_dir, src_name, dest_name);
  if (installed)
    LogInstalledFile(s_, dest, shared, existed);
  else
    LogPassedOver(s_, dest + " konnte nicht erstellt werden");
  return installed;
}

bool VersionedCopy::Install(const std::string& src_dir, const std::string& dest_dir,
                            const std::string& src_name, const std::string& dest_name) {
  const std::string dest = dest_dir + dest_name;
  uint32_t flags = 0;
  while (true) {
    if (StopRequested()) s_.AbortSetup();
    VerInstallResult result;
    try {
      result = VerInstallFile(
          flags, src_name, dest_name, src_dir, dest_dir,
          [this](const std::string& temp) { s_.journal.TempFile(temp); },
          [this](int64_t bytes) { ShowProgress(s_, bytes); });
    } catch (const std::exception&) {
      // A failure the copy has no outcome for (no memory left): the run cannot go on and is
      // undone.
      s_.AbortSetup();
    }
    if (result.flags == 0 || (result.flags & kVifSrcOld)) return true;
    if ((result.flags & (kVifDiffType | kVifDiffCodePg | kVifDiffLang)) &&
        !(flags & kViffForceInstall)) {
      flags = kViffForceInstall;
      continue;
    }
    if (const CopyError* retryable = FirstError(kRetryable, result.flags)) {
      std::string text = retryable->text;
      if (retryable->flag == kVifOutOfSpace) text += " " + WithoutTrailingSlash(dest_dir);
      const std::string message = dest + "\r\n" + text + Reason(result.error);
      const Answer answer =
          s_.Ask(message, s_.title, Buttons::kAbortRetryIgnore, Icon::kWarning, 1);
      if (answer == Answer::kAbort) s_.AbortSetup();
      if (answer == Answer::kRetry) continue;
      if (PassOver(message)) return false;
      continue;
    }
    const CopyError* final_error = FirstError(kFinal, result.flags);
    s_.Ask(dest + "\r\n" + (final_error ? final_error->text : "") +
               " Datei kann nicht installiert werden" + Reason(result.error),
           s_.title, Buttons::kOk, Icon::kWarning);
    return false;
  }
}

}  // namespace kestrin
