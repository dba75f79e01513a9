#include "steps/split_file_joiner.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <memory>
#include <new>

#include "base/unique_fd.h"
#include "steps/setup_session.h"
#include "toolkit/stop_request.h"
#include "toolkit/system_toolkit.h"

namespace kestrin {

std::unique_ptr<char[]> SplitFileJoiner::NewBlock(size_t size) {
  return std::unique_ptr<char[]>(new (std::nothrow) char[size]);
}

std::string SplitFileJoiner::Dir() {
  return TempDir();
}

std::string SplitFileJoiner::Path() {
  return Dir() + kJoinedName;
}

void SplitFileJoiner::Remove() {
  ::unlink(Path().c_str());
}

bool SplitFileJoiner::Open() {
  const std::string path = Path();
  while (true) {
    ::unlink(path.c_str());
    s_.journal.TempFile(path);
    base::UniqueFd fd(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600));
    if (fd.get() >= 0) return true;
    const std::string reason = std::strerror(errno);
    const Answer answer =
        s_.Ask("Kann Datei nicht erstellen:\n" + path +
                   "\nBitte stellen Sie sicher, daß das Ziellaufwerk nicht schreibgeschützt ist\n" +
                   reason,
               s_.message_title, Buttons::kAbortRetryIgnore, Icon::kWarning, 1);
    if (answer == Answer::kAbort) s_.AbortSetup();
    if (answer == Answer::kIgnore) return false;
  }
}

bool SplitFileJoiner::RetryPart(const std::string& text) {
  if (StopRequested()) s_.AbortSetup();  // the failure was an interruption to stop the run
  const Answer answer =
      s_.Ask(text, s_.message_title, Buttons::kAbortRetryIgnore, Icon::kWarning, 1);
  if (answer == Answer::kAbort) s_.AbortSetup();
  return answer == Answer::kRetry;
}

bool SplitFileJoiner::Append(const std::string& part) {
  const std::string joined = Path();
  while (true) {
    base::UniqueFd in(::open(part.c_str(), O_RDONLY | O_CLOEXEC));
    if (in.get() < 0) {
      if (RetryPart(std::string(std::strerror(errno)) + "\nKann Datei nicht öffnen:\n" + part))
        continue;
      return false;
    }
    base::UniqueFd out(::open(joined.c_str(), O_WRONLY | O_APPEND | O_CLOEXEC));
    if (out.get() < 0) {
      if (RetryPart(std::string(std::strerror(errno)) + "\nKann Datei nicht öffnen:\n" + joined))
        continue;
      return false;
    }
    const off_t start = ::lseek(out.get(), 0, SEEK_END);

    size_t block = kBlockSize;
    const std::unique_ptr<char[]> buffer = Buffer(block);
    if (!buffer) {
      s_.Ask("Nicht genügend Speicher beim Kopieren der Datei", s_.message_title, Buttons::kOk,
             Icon::kWarning);
      return false;
    }
    const base::Result<void> copied =
        CopyBlocks(in.get(), out.get(), {buffer.get(), block}, part, joined);
    if (copied) return true;
    // A retried part starts again where it started, never twice.
    if (start >= 0) {
      const int truncated = ::ftruncate(out.get(), start);
      (void)truncated;  // the next attempt fails on its own then
    }
    if (!RetryPart(copied.error().message)) return false;
  }
}

std::unique_ptr<char[]> SplitFileJoiner::Buffer(size_t& block) {
  while (true) {
    if (std::unique_ptr<char[]> buffer = allocate_(block)) return buffer;
    block /= 2;
    if (block < kSmallestBlock) return nullptr;
  }
}

base::Result<void> SplitFileJoiner::CopyBlocks(int in, int out, std::span<char> buffer,
                                               const std::string& part, const std::string& joined) {
  while (true) {
    const ssize_t n = ::read(in, buffer.data(), buffer.size());
    if (n == 0) return {};
    if (n < 0) {
      const int code = errno;
      if (code == EINTR) continue;
      return base::Fail(std::string(std::strerror(code)) + "\nKann aus Datei nicht lesen: " + part,
                        code);
    }
    const char* data = buffer.data();
    size_t left = static_cast<size_t>(n);
    while (left > 0) {
      const ssize_t w = ::write(out, data, left);
      if (w < 0) {
        const int code = errno;
        if (code == EINTR) continue;
        return base::Fail(std::string(std::strerror(code)) + "\nKann Datei nicht schreiben:\n" +
                              joined +
                              "\nBitte stellen Sie sicher, daß das Ziellaufwerk genügend freien "
                              "Speicher hat",
                          code);
      }
      data += w;
      left -= static_cast<size_t>(w);
    }
  }
}

}  // namespace kestrin
