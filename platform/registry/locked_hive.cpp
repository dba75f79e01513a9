#include "registry/locked_hive.h"

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace reg {

namespace {

// Reads errno, so call it before anything that may overwrite errno, such as close.
std::string ErrnoText(const std::filesystem::path& file, const char* what) {
  return file.string() + ": " + what + ": " + std::strerror(errno);
}

void WriteAll(int fd, std::string_view data, const std::filesystem::path& file) {
  while (!data.empty()) {
    ssize_t n = ::write(fd, data.data(), data.size());
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RegistryError(ErrnoText(file, "cannot write"));
    // write may take fewer bytes than asked; the loop goes on with the rest.
    data.remove_prefix(static_cast<std::size_t>(n));
  }
}

}  // namespace

LockedHive::LockedHive(std::filesystem::path file, Mode mode)
    : file_(std::move(file)), mode_(mode) {
  Lock(mode);
  Load();
}

void LockedHive::Lock(Mode mode) {
  std::filesystem::path lock_path = file_;
  lock_path += ".lock";
  if (mode == Mode::kWrite) {
    std::error_code ec;
    if (!file_.parent_path().empty()) std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) throw RegistryError(file_.parent_path().string() + ": cannot create: " + ec.message());
    lock_fd_.Reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock_fd_) throw RegistryError(ErrnoText(lock_path, "cannot open lock file"));
  } else {
    // A reader needs no lock when nobody has ever written (no directory) or when the root is
    // read-only for it: writers replace the file by rename, so what it reads is whole anyway.
    lock_fd_.Reset(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
    if (!lock_fd_) lock_fd_.Reset(::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC));
    if (!lock_fd_) return;
  }
  while (::flock(lock_fd_.get(), mode == Mode::kWrite ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    std::string text = ErrnoText(lock_path, "cannot lock");
    lock_fd_.Reset();
    throw RegistryError(text);
  }
}

void LockedHive::Load() {
  const base::UniqueFd fd(::open(file_.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    if (errno == ENOENT || errno == ENOTDIR) return;  // no hive yet: empty
    throw RegistryError(ErrnoText(file_, "cannot open"));
  }
  existed_ = true;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd.get(), buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw RegistryError(ErrnoText(file_, "cannot read"));
    if (n == 0) break;
    original_.append(buf, static_cast<std::size_t>(n));
  }
  root_ = ParseHive(original_, file_.string());
}

void LockedHive::Commit() {
  if (mode_ != Mode::kWrite) throw RegistryError(file_.string() + ": not opened for writing");
  std::string text = WriteHive(root_);
  if (existed_ ? text == original_ : root_ == KeyNode{}) return;

  std::string tmp = file_.string() + ".XXXXXX";
  base::UniqueFd fd(::mkostemp(tmp.data(), O_CLOEXEC));
  if (!fd) throw RegistryError(ErrnoText(file_, "cannot create temporary file"));
  try {
    WriteAll(fd.get(), text, tmp);
    if (::fchmod(fd.get(), 0644) != 0) throw RegistryError(ErrnoText(tmp, "cannot set mode"));
    if (::fsync(fd.get()) != 0) throw RegistryError(ErrnoText(tmp, "cannot sync"));
    // A late write error shows only here, so this close is checked, not left to the owner.
    if (::close(fd.Release()) != 0) throw RegistryError(ErrnoText(tmp, "cannot write"));
    if (::rename(tmp.c_str(), file_.c_str()) != 0)
      throw RegistryError(ErrnoText(file_, "cannot replace"));
  } catch (...) {
    fd.Reset();
    ::unlink(tmp.c_str());
    throw;  // the cleanup is done; the caller reports the error
  }
  // Make the rename itself durable; a failure here leaves a valid hive, so it is not reported.
  const base::UniqueFd dir_fd(
      ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir_fd) ::fsync(dir_fd.get());
  original_ = std::move(text);
  existed_ = true;
}

}  // namespace reg
