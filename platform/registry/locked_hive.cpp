/*
 * Loads a hive file into a key tree under a lock and writes it back by replacing the file. The
 * constructor locks, reads and parses; the caller changes the tree through root() and then calls
 * Commit, which turns it into text and compares that with what was read. The lock descriptor stays
 * open until the destructor, so one writer's read, change and write are not interleaved with
 * another's.
 */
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
  try {
    Load();
  } catch (...) {
    // The destructor does not run for an object whose constructor throws, so the lock has to be
    // released here.
    if (lock_fd_ >= 0) ::close(lock_fd_);
    throw;
  }
}

LockedHive::~LockedHive() {
  if (lock_fd_ >= 0) ::close(lock_fd_);  // closing drops the flock
}

void LockedHive::Lock(Mode mode) {
  std::filesystem::path lock_path = file_;
  lock_path += ".lock";
  if (mode == Mode::kWrite) {
    std::error_code ec;
    if (!file_.parent_path().empty()) std::filesystem::create_directories(file_.parent_path(), ec);
    if (ec) throw RegistryError(file_.parent_path().string() + ": cannot create: " + ec.message());
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (lock_fd_ < 0) throw RegistryError(ErrnoText(lock_path, "cannot open lock file"));
  } else {
    // A reader needs no lock when nobody has ever written (no directory) or when the root is
    // read-only for it: writers replace the file by rename, so what it reads is whole anyway.
    lock_fd_ = ::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    // Creating or opening for writing may be refused where plain reading is allowed, and a shared
    // flock works on a read-only descriptor too.
    if (lock_fd_ < 0) lock_fd_ = ::open(lock_path.c_str(), O_RDONLY | O_CLOEXEC);
    if (lock_fd_ < 0) return;
  }
  while (::flock(lock_fd_, mode == Mode::kWrite ? LOCK_EX : LOCK_SH) != 0) {
    if (errno == EINTR) continue;
    std::string text = ErrnoText(lock_path, "cannot lock");
    ::close(lock_fd_);
    lock_fd_ = -1;
    throw RegistryError(text);
  }
}

void LockedHive::Load() {
  int fd = ::open(file_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    // existed_ stays false, which Commit uses to tell a missing file from an empty one.
    if (errno == ENOENT || errno == ENOTDIR) return;  // no hive yet: empty
    throw RegistryError(ErrnoText(file_, "cannot open"));
  }
  existed_ = true;
  char buf[65536];
  while (true) {
    ssize_t n = ::read(fd, buf, sizeof buf);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      std::string text = ErrnoText(file_, "cannot read");
      ::close(fd);
      throw RegistryError(text);
    }
    if (n == 0) break;
    original_.append(buf, static_cast<std::size_t>(n));
  }
  ::close(fd);
  root_ = ParseHive(original_, file_.string());
}

void LockedHive::Commit() {
  if (mode_ != Mode::kWrite) throw RegistryError(file_.string() + ": not opened for writing");
  std::string text = WriteHive(root_);
  // An existing file is compared as text; with no file, an empty tree does not create one.
  if (existed_ ? text == original_ : root_ == KeyNode{}) return;

  std::string tmp = file_.string() + ".XXXXXX";
  // mkostemp replaces the X characters in tmp itself, so tmp then holds the real name for rename
  // and unlink.
  int fd = ::mkostemp(tmp.data(), O_CLOEXEC);
  if (fd < 0) throw RegistryError(ErrnoText(file_, "cannot create temporary file"));
  try {
    WriteAll(fd, text, tmp);
    // mkostemp creates the file with mode 0600, which would shut out readers under other accounts.
    if (::fchmod(fd, 0644) != 0) throw RegistryError(ErrnoText(tmp, "cannot set mode"));
    // The data must reach the disk before the rename, or a crash could leave the hive's name on an
    // incomplete file.
    if (::fsync(fd) != 0) throw RegistryError(ErrnoText(tmp, "cannot sync"));
    if (::close(fd) != 0) {
      // Keeps the handler below from closing the descriptor twice.
      fd = -1;
      throw RegistryError(ErrnoText(tmp, "cannot write"));
    }
    fd = -1;
    if (::rename(tmp.c_str(), file_.c_str()) != 0)
      throw RegistryError(ErrnoText(file_, "cannot replace"));
  } catch (...) {
    if (fd >= 0) ::close(fd);
    ::unlink(tmp.c_str());
    throw;
  }
  // Make the rename itself durable; a failure here leaves a valid hive, so it is not reported.
  int dir_fd = ::open(file_.parent_path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (dir_fd >= 0) {
    ::fsync(dir_fd);
    ::close(dir_fd);
  }
  // A second Commit on this object now compares against what was just written.
  original_ = std::move(text);
  existed_ = true;
}

}  // namespace reg
