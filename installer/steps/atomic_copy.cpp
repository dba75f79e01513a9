#include "steps/atomic_copy.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <vector>

#include "base/unique_fd.h"

namespace kestrin {

namespace {

std::string DirOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

bool WriteAll(int fd, const char* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

std::string TempNameBeside(const std::string& dest) {
  static std::atomic<unsigned> counter{0};
  // Short and fixed in length, so a destination name of any length still has room.
  return DirOf(dest) + "/.~kst" + std::to_string(::getpid()) + "-" + std::to_string(counter++) +
         ".tmp";
}

AtomicCopyResult AtomicCopy(const std::string& source, const std::string& dest,
                            const std::function<void(const std::string&)>& on_temp,
                            bool add_owner_write, const std::function<void(int64_t)>& on_bytes) {
  using Stage = AtomicCopyResult::Stage;
  auto fail = [](Stage stage) { return AtomicCopyResult{stage, errno}; };

  base::UniqueFd in(::open(source.c_str(), O_RDONLY | O_CLOEXEC));
  if (in.get() < 0) return fail(Stage::kOpenSource);
  struct stat st {};
  if (::fstat(in.get(), &st) != 0) return fail(Stage::kRead);

  const std::string temp = TempNameBeside(dest);
  if (on_temp) on_temp(temp);
  base::UniqueFd out(::open(temp.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600));
  if (out.get() < 0) return fail(Stage::kCreateTemp);
  auto fail_removing = [&](Stage stage) {
    const int error = errno;
    ::close(out.Release());
    ::unlink(temp.c_str());
    return AtomicCopyResult{stage, error};
  };

  std::vector<char> buffer(1 << 16);
  int64_t copied = 0;
  while (true) {
    const ssize_t n = ::read(in.get(), buffer.data(), buffer.size());
    if (n < 0) {
      if (errno == EINTR) continue;
      return fail_removing(Stage::kRead);
    }
    if (n == 0) break;
    if (!WriteAll(out.get(), buffer.data(), static_cast<size_t>(n)))
      return fail_removing(Stage::kWrite);
    copied += n;
    if (on_bytes) on_bytes(copied);
  }
  mode_t mode = st.st_mode & 07777;
  if (add_owner_write) mode |= S_IWUSR;
  const struct timespec times[2] = {st.st_atim, st.st_mtim};
  if (::fchmod(out.get(), mode) != 0 || ::futimens(out.get(), times) != 0)
    return fail_removing(Stage::kWrite);
  if (::fsync(out.get()) != 0) return fail_removing(Stage::kSync);
  if (::close(out.Release()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return {Stage::kSync, error};
  }
  if (::rename(temp.c_str(), dest.c_str()) != 0) {
    const int error = errno;
    ::unlink(temp.c_str());
    return {Stage::kRename, error};
  }
  base::UniqueFd dir(::open(DirOf(dest).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (dir.get() >= 0) ::fsync(dir.get());
  return {};
}

}  // namespace kestrin
