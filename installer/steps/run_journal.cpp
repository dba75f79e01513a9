#include "steps/run_journal.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>

#include "base/clock.h"
#include "base/hex_digit.h"
#include "steps/atomic_copy.h"
#include "steps/install_steps.h"
#include "steps/setup_session.h"
#include "sysroot/system_root.h"
#include "toolkit/stop_request.h"

namespace kestrin {

namespace fs = std::filesystem;

namespace {

constexpr char kLeftoverText[] =
    "Setup wurde in |1 unterbrochen, bevor es fertig war. Setup macht die Änderungen dieser "
    "Ausführung jetzt rückgängig.";

std::string Escape(std::string_view text) {
  std::string out;
  for (char c : text) {
    switch (c) {
      case '%':
        out += "%25";
        break;
      case '\t':
        out += "%09";
        break;
      case '\n':
        out += "%0A";
        break;
      case '\r':
        out += "%0D";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string Unescape(std::string_view text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      const int hi = base::HexDigit(text[i + 1]);
      const int lo = base::HexDigit(text[i + 2]);
      if (hi >= 0 && lo >= 0) {
        out += static_cast<char>(hi * 16 + lo);
        i += 2;
        continue;
      }
    }
    out += text[i];
  }
  return out;
}

const char* HiveName(reg::Hive hive) {
  return hive == reg::Hive::kCurrentUser ? "HKCU" : "HKLM";
}

reg::Hive HiveFromName(const std::string& name) {
  return name == "HKCU" ? reg::Hive::kCurrentUser : reg::Hive::kLocalMachine;
}

std::string ParentKey(const std::string& key) {
  const size_t slash = key.rfind('\\');
  return slash == std::string::npos ? std::string() : key.substr(0, slash);
}

std::string LastPart(const std::string& key) {
  const size_t slash = key.rfind('\\');
  return slash == std::string::npos ? key : key.substr(slash + 1);
}

void RestoreKept(const std::string& path, const std::string& kept) {
  if (::rename(kept.c_str(), path.c_str()) == 0) return;
  if (errno != EXDEV) return;
  if (AtomicCopy(kept, path).ok()) ::unlink(kept.c_str());
}

void RestoreValue(reg::Registry& registry, std::vector<std::string> r) {
  // value, hive, key, name, type, data, first key this run made ("" when none); a "key"
  // record (key, hive, key, first key made) is a value record without a value.
  if (r.size() == 4 && r[0] == "key") r = {"key", r[1], r[2], "", "key", "", r[3]};
  if (r.size() < 7) return;
  const reg::Hive hive = HiveFromName(r[1]);
  const std::string& key = r[2];
  const std::string& name = r[3];
  const std::string& type = r[4];
  const std::string& data = r[5];
  const std::string& created_from = r[6];
  std::optional<reg::Value> old;
  if (type == "sz") {
    old = reg::Value::Sz(data);
  } else if (type == "dword") {
    old = reg::Value::Dword(static_cast<uint32_t>(std::strtoul(data.c_str(), nullptr, 10)));
  } else if (type == "binary") {
    std::vector<uint8_t> bytes;
    for (size_t i = 0; i + 1 < data.size(); i += 2) {
      const int hi = base::HexDigit(data[i]), lo = base::HexDigit(data[i + 1]);
      if (hi >= 0 && lo >= 0) bytes.push_back(static_cast<uint8_t>(hi * 16 + lo));
    }
    old = reg::Value::Binary(std::move(bytes));
  }
  try {
    registry.Edit(hive, [&](reg::KeyNode& root) {
      reg::KeyNode* node = root.FindPath(key);
      if (!node) return;
      if (old)
        node->SetValue(name, *old);
      else if (type != "key")
        node->RemoveValue(name);
      if (created_from.empty()) return;
      // Keys this run made go again, innermost first, as long as they are empty.
      for (std::string k = key; !k.empty() && k.size() >= created_from.size(); k = ParentKey(k)) {
        reg::KeyNode* n = root.FindPath(k);
        if (!n || !n->values.empty() || !n->children.empty()) break;
        const std::string parent = ParentKey(k);
        reg::KeyNode* p = parent.empty() ? &root : root.FindPath(parent);
        if (!p) break;
        p->RemoveChild(LastPart(k));
      }
    });
  } catch (const std::exception&) {
    // A hive that cannot be read keeps what it has; nothing more can be done here.
  }
}

std::optional<std::string> ReadWhole(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

// A hard link where the file system allows it, else a copy with the file's mode and time.
bool KeepLink(const std::string& path, const std::string& kept) {
  if (::linkat(AT_FDCWD, path.c_str(), AT_FDCWD, kept.c_str(), 0) == 0) return true;
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0) return false;
  std::error_code ec;
  if (S_ISLNK(st.st_mode)) {
    fs::copy_symlink(path, kept, ec);
    return !ec;
  }
  return AtomicCopy(path, kept).ok();
}

// A kept directory "DIR/PREFIX*" is the entries of DIR whose names begin with PREFIX; any other
// path is the whole directory (an empty prefix).
std::pair<std::string, std::string> SplitKeptPattern(const std::string& path) {
  if (!path.ends_with('*')) return {path, ""};
  const fs::path pattern(path.substr(0, path.size() - 1));
  return {pattern.parent_path().string(), pattern.filename().string()};
}

// The tree below `dir` copied under `kept`, with the modes and times; with a prefix, only the
// entries of `dir` whose names begin with it. Copies, not links: the
// libraries and programs that write there may write a file in place. False when any part
// could not be kept (a restore from it would lose that part).
bool KeepTreeAt(const fs::path& dir, const fs::path& kept, std::string_view prefix = {}) {
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || ::mkdir(kept.c_str(), 0700) != 0) return false;
  std::error_code ec;
  bool whole = true;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (!it->path().filename().string().starts_with(prefix)) continue;
    struct stat est {};
    const fs::path copy = kept / it->path().filename();
    if (::lstat(it->path().c_str(), &est) != 0) {
      whole = false;
    } else if (S_ISDIR(est.st_mode)) {
      whole = KeepTreeAt(it->path(), copy) && whole;
    } else if (S_ISLNK(est.st_mode)) {
      std::error_code link_ec;
      fs::copy_symlink(it->path(), copy, link_ec);
      whole = !link_ec && whole;
    } else {
      whole = AtomicCopy(it->path().string(), copy.string()).ok() && whole;
    }
  }
  return !ec && whole && ::chmod(kept.c_str(), st.st_mode & 07777) == 0;
}

// Makes `dir` hold exactly the tree kept under `kept`: entries made since go, kept ones are
// put back with their content, mode and time. With a prefix, entries of `dir` whose names do
// not begin with it are left as they are.
void RestoreTreeAt(const fs::path& dir, const fs::path& kept, std::string_view prefix = {}) {
  std::error_code ec;
  struct stat kst {};
  if (::lstat(kept.c_str(), &kst) != 0) return;
  struct stat dst {};
  if (::lstat(dir.c_str(), &dst) == 0 && !S_ISDIR(dst.st_mode)) fs::remove(dir, ec);
  // The levels above may have gone too (a menu folder left empty is taken away).
  if (::mkdir(dir.c_str(), 0700) != 0 && errno == ENOENT) {
    fs::create_directories(dir.parent_path(), ec);
    ::mkdir(dir.c_str(), 0700);
  }
  for (const auto& entry : fs::directory_iterator(dir, ec))
    if (entry.path().filename().string().starts_with(prefix) &&
        !fs::exists(fs::symlink_status(kept / entry.path().filename(), ec)))
      fs::remove_all(entry.path(), ec);
  for (const auto& entry : fs::directory_iterator(kept, ec)) {
    const fs::path target = dir / entry.path().filename();
    struct stat est {};
    if (::lstat(entry.path().c_str(), &est) != 0) continue;
    if (S_ISDIR(est.st_mode)) {
      RestoreTreeAt(target, entry.path());
      continue;
    }
    struct stat tst {};
    if (::lstat(target.c_str(), &tst) == 0 && S_ISDIR(tst.st_mode)) fs::remove_all(target, ec);
    RestoreKept(target.string(), entry.path().string());
  }
  ::chmod(dir.c_str(), kst.st_mode & 07777);
}

// Puts a hive file back as it was kept ("" when there was none), under the hive's own lock
// (see reg::LockedHive). A temporary file beside the hive while the lock is held belongs to a
// writer that was killed before its rename: it goes too.
void RestoreHive(const std::string& path, const std::string& kept) {
  const std::string lock_path = path + ".lock";
  const base::UniqueFd lock(::open(lock_path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644));
  if (lock) {
    while (::flock(lock.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  const fs::path hive(path);
  const std::string name = hive.filename().string();
  std::error_code ec;
  for (const auto& entry : fs::directory_iterator(hive.parent_path(), ec)) {
    const std::string other = entry.path().filename().string();
    if (other.size() == name.size() + 7 && other.rfind(name + ".", 0) == 0 &&
        other != name + ".lock")
      fs::remove(entry.path(), ec);
  }
  if (kept.empty())
    ::unlink(path.c_str());
  else
    RestoreKept(path, kept);
}

// A test stops the run with SIGKILL right after the journal entry named by
// KESTRIN_KILL_AT_JOURNAL: "N" the N-th entry, "KIND:N" the N-th entry of that kind (a log
// entry is also of the kind "log-KEY", "log-DllSelfRegister"); ":TERM" or ":INT" after it
// sends that signal instead. Only a test sets it; the entry is on disk, the change it
// announces not yet made.
void KillPointReached(const std::vector<std::string>& fields) {
  struct Point {
    std::string kind;  // empty: any entry
    int n = 0;
    int signal = SIGKILL;
  };
  static const std::optional<Point> point = []() -> std::optional<Point> {
    const char* v = std::getenv("KESTRIN_KILL_AT_JOURNAL");
    if (!v || !*v) return std::nullopt;
    std::vector<std::string> parts;
    for (std::string_view rest = v;;) {
      const size_t colon = rest.find(':');
      parts.emplace_back(rest.substr(0, colon));
      if (colon == std::string_view::npos) break;
      rest.remove_prefix(colon + 1);
    }
    Point p;
    if (parts.back() == "TERM" || parts.back() == "INT") {
      p.signal = parts.back() == "TERM" ? SIGTERM : SIGINT;
      parts.pop_back();
    }
    if (parts.size() == 2) p.kind = parts[0];
    p.n = std::atoi(parts.back().c_str());
    return p;
  }();
  if (!point) return;
  static int all = 0;
  static std::map<std::string, int> by_kind;
  bool hit = point->kind.empty() && ++all == point->n;
  std::vector<std::string> kinds = {fields[0]};
  if (fields[0] == "log" && fields.size() >= 3) kinds.push_back("log-" + fields[2]);
  for (const std::string& kind : kinds)
    if (++by_kind[kind] == point->n && kind == point->kind) hit = true;
  if (hit) ::raise(point->signal);
}

}  // namespace

std::string JournalLine(const std::vector<std::string>& fields) {
  std::string line;
  for (size_t i = 0; i < fields.size(); ++i) {
    if (i) line += '\t';
    line += Escape(fields[i]);
  }
  return line + "\n";
}

std::vector<std::vector<std::string>> ParseJournal(std::string_view text) {
  std::vector<std::vector<std::string>> records;
  size_t start = 0;
  while (start < text.size()) {
    const size_t end = text.find('\n', start);
    if (end == std::string_view::npos) break;  // torn by a kill
    std::vector<std::string> fields;
    std::string_view line = text.substr(start, end - start);
    size_t from = 0;
    while (true) {
      const size_t tab = line.find('\t', from);
      fields.push_back(Unescape(line.substr(from, tab == line.npos ? line.npos : tab - from)));
      if (tab == line.npos) break;
      from = tab + 1;
    }
    records.push_back(std::move(fields));
    start = end + 1;
  }
  return records;
}

RunJournal::~RunJournal() {
  Close();
}

void RunJournal::Close() {
  if (fd_ >= 0) ::close(fd_);
  fd_ = -1;
}

base::Result<void> RunJournal::Begin(const std::string& install_dir) {
  if (active()) return {};
  path_ = WithTrailingSlash(install_dir) + kFileName;
  fd_ = ::open(path_.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0644);
  if (fd_ < 0) return base::Fail(std::strerror(errno), errno);
  // The lock lasts as long as the run: a second kestrin on this directory neither takes
  // this journal for a leftover nor writes into it.
  if (::flock(fd_, LOCK_EX | LOCK_NB) != 0) {
    const int code = errno;
    Close();
    return base::Fail(
        code == EWOULDBLOCK ? "Setup läuft bereits für dieses Verzeichnis" : std::strerror(code),
        code);
  }
  if (::ftruncate(fd_, 0) != 0) {
    const int code = errno;
    Close();
    return base::Fail(std::strerror(code), code);
  }
  records_.clear();
  deferred_dirs_.clear();
  backup_dir_.clear();
  backups_ = 0;
  machine_kept_ = false;
  // The journal itself is made by this run.
  Write({"new", path_});
  return {};
}

void RunJournal::Write(std::vector<std::string> fields) {
  if (!active()) return;
  const std::string line = JournalLine(fields);
  const char* data = line.data();
  size_t size = line.size();
  while (size > 0) {
    const ssize_t n = ::write(fd_, data, size);
    if (n < 0) {
      if (errno == EINTR) continue;
      break;  // a full disk: the copy that follows fails and is rolled back in memory
    }
    data += n;
    size -= static_cast<size_t>(n);
  }
  ::fdatasync(fd_);
  if (records_.size() > 0) KillPointReached(fields);  // the journal's own record is no change
  records_.push_back(std::move(fields));
}

void RunJournal::LogEntry(int component, std::string_view kind, std::string_view value) {
  Write({"log", std::to_string(component), std::string(kind), std::string(value)});
}

void RunJournal::CreatedDir(const std::string& dir) {
  Write({"dir", dir});
}

void RunJournal::NewFile(const std::string& path) {
  Write({"new", path});
}

void RunJournal::TempFile(const std::string& path) {
  Write({"temp", path});
}

base::Result<void> RunJournal::EnsureBackupDir() {
  if (!backup_dir_.empty()) return {};
  const auto stamp = base::Clock::Steady().NowNs();
  backup_dir_ = (sysroot::SystemRoot::Path() /
                 ("~kestrin-" + std::to_string(::getpid()) + "-" + std::to_string(stamp)))
                    .string();
  Write({"backupdir", backup_dir_});
  if (::mkdir(backup_dir_.c_str(), 0700) != 0 && errno != EEXIST)
    return base::Fail(std::strerror(errno), errno);
  return {};
}

std::string RunJournal::NextKeptName() {
  return backup_dir_ + "/" + std::to_string(backups_++);
}

base::Result<void> RunJournal::KeepAside(const std::string& path) {
  if (!active()) return {};
  struct stat st {};
  // A directory in a file's place is never replaced (its copy fails), so none is kept.
  if (::lstat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) return {};
  if (base::Result<void> dir = EnsureBackupDir(); !dir) return dir;
  const std::string kept = NextKeptName();
  if (!KeepLink(path, kept)) return base::Fail(std::strerror(errno), errno);
  Write({"backup", path, kept});
  return {};
}

void RunJournal::RemoveFile(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || S_ISDIR(st.st_mode)) return;
  // A file that cannot be kept is not removed either: the run must stay undoable.
  if (!KeepAside(path)) return;
  ::unlink(path.c_str());
}

void RunJournal::RemoveDir(const std::string& dir) {
  const std::string own = fs::path(path_).parent_path().string();
  if (active() && (!deferred_dirs_.empty() || WithoutTrailingSlash(dir) == own)) {
    deferred_dirs_.push_back(dir);
    return;
  }
  struct stat st {};
  if (::lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || !fs::is_empty(dir)) return;
  char mode[16];
  std::snprintf(mode, sizeof mode, "%o", static_cast<unsigned>(st.st_mode & 07777));
  Write({"rmdir", dir, mode});
  ::rmdir(dir.c_str());
}

void RunJournal::KeepMachineState(reg::Registry& registry,
                                  const std::vector<std::string>& kept_dirs) {
  if (!active() || machine_kept_) return;
  machine_kept_ = true;
  if (!EnsureBackupDir()) return;
  // What cannot be kept gets no record: its rollback would delete what is there.
  for (const reg::Hive hive : {reg::Hive::kLocalMachine, reg::Hive::kCurrentUser}) {
    const std::string path = registry.HiveFile(hive).string();
    struct stat st {};
    const bool exists = ::lstat(path.c_str(), &st) == 0;
    std::string kept = exists ? NextKeptName() : "";  // none: the rollback deletes one made
    if (!exists || KeepLink(path, kept)) Write({"hive", path, kept});
  }
  for (const std::string& path : kept_dirs) {
    const auto [dir, prefix] = SplitKeptPattern(path);
    std::error_code ec;
    std::string kept;
    if (fs::is_directory(dir, ec)) {
      kept = NextKeptName();
      if (!KeepTreeAt(dir, kept, prefix)) {
        fs::remove_all(kept, ec);
        continue;
      }
    }
    Write({"tree", path, kept});
  }
}

void RunJournal::ValueBefore(reg::Registry& registry, reg::Hive hive, const std::string& key,
                             const std::string& name) {
  if (!active()) return;
  std::string type = "absent", data;
  std::optional<reg::Value> old;
  try {
    old = registry.GetValue(hive, key, name);
  } catch (const reg::RegistryError&) {
    return;  // a hive that cannot be read is not written either
  }
  if (old) {
    switch (old->type) {
      case reg::ValueType::kSz:
        type = "sz";
        data = old->sz;
        break;
      case reg::ValueType::kDword:
        type = "dword";
        data = std::to_string(old->dword);
        break;
      case reg::ValueType::kBinary: {
        type = "binary";
        for (uint8_t b : old->binary) {
          data += base::HexChar(b >> 4);
          data += base::HexChar(b & 15);
        }
        break;
      }
    }
  }
  Write({"value", HiveName(hive), key, name, type, data, MissingFrom(registry, hive, key)});
}

std::string RunJournal::MissingFrom(reg::Registry& registry, reg::Hive hive,
                                    const std::string& key) {
  // The outermost key that is missing now and that the change will make.
  std::string created_from;
  try {
    for (std::string k = key; !k.empty(); k = ParentKey(k)) {
      if (registry.KeyExists(hive, k)) break;
      created_from = k;
    }
  } catch (const reg::RegistryError&) {
    return {};  // an unreadable hive is not written by the change either: nothing to remove
  }
  return created_from;
}

void RunJournal::KeyBefore(reg::Registry& registry, reg::Hive hive, const std::string& key) {
  if (!active()) return;
  const std::string created_from = MissingFrom(registry, hive, key);
  if (!created_from.empty()) Write({"key", HiveName(hive), key, created_from});
}

void RunJournal::Commit() {
  if (!path_.empty()) {
    // From this record on the run counts as done: a kill while the kept files go leaves a
    // journal that the next start only finishes.
    std::vector<std::string> commit = {"commit"};
    commit.insert(commit.end(), deferred_dirs_.begin(), deferred_dirs_.end());
    Write(commit);
    Close();
    FinishCommit(records_, path_);
  }
  deferred_dirs_.clear();
  records_.clear();
  backup_dir_.clear();
  path_.clear();
  DisarmStopSignals();
}

void RunJournal::FinishCommit(const std::vector<std::vector<std::string>>& records,
                              const std::string& journal_path) {
  for (const auto& r : records) {
    if (r.size() >= 2 && r[0] == "backupdir") {
      std::error_code ec;
      fs::remove_all(r[1], ec);
    }
  }
  ::unlink(journal_path.c_str());
  // The directories the run removed after the journal's own, which held the journal.
  if (!records.empty() && records.back()[0] == "commit")
    for (size_t i = 1; i < records.back().size(); ++i) ::rmdir(records.back()[i].c_str());
}

void RunJournal::RollBack(reg::Registry& registry) {
  if (path_.empty()) return;
  Close();
  RollBackRecords(records_, registry, path_);
  records_.clear();
  deferred_dirs_.clear();
  backup_dir_.clear();
  path_.clear();
}

void RunJournal::RollBackRecords(const std::vector<std::vector<std::string>>& records,
                                 reg::Registry& registry, const std::string& journal_path) {
  std::vector<std::string> dirs, backup_dirs;
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    const std::vector<std::string>& r = *it;
    if (r.empty()) continue;
    const std::string& kind = r[0];
    if ((kind == "new" || kind == "temp") && r.size() >= 2) {
      if (r[1] != journal_path) ::unlink(r[1].c_str());
    } else if (kind == "backup" && r.size() >= 3) {
      RestoreKept(r[1], r[2]);
    } else if (kind == "hive" && r.size() >= 3) {
      RestoreHive(r[1], r[2]);
    } else if (kind == "tree" && r.size() >= 3) {
      const auto [dir, prefix] = SplitKeptPattern(r[1]);
      std::error_code ec;
      if (r[2].empty())
        fs::remove_all(dir, ec);  // a pattern always names a directory that was there
      else
        RestoreTreeAt(dir, r[2], prefix);
    } else if (kind == "rmdir" && r.size() >= 3) {
      ::mkdir(r[1].c_str(), 0700);
      ::chmod(r[1].c_str(), static_cast<mode_t>(std::strtoul(r[2].c_str(), nullptr, 8)));
    } else if (kind == "value" || kind == "key") {
      RestoreValue(registry, r);
    } else if (kind == "dir" && r.size() >= 2) {
      dirs.push_back(r[1]);
    } else if (kind == "backupdir" && r.size() >= 2) {
      backup_dirs.push_back(r[1]);
    }
  }
  // The journal goes before the directories, which may hold it.
  ::unlink(journal_path.c_str());
  for (const std::string& dir : dirs) ::rmdir(dir.c_str());  // only when empty
  for (const std::string& dir : backup_dirs) {
    std::error_code ec;
    fs::remove_all(dir, ec);
  }
}

base::UniqueFd RunJournal::LockRoot() {
  base::UniqueFd fd(
      ::open(sysroot::SystemRoot::Path().c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  if (fd) {
    while (::flock(fd.get(), LOCK_EX) != 0 && errno == EINTR) {
    }
  }
  return fd;
}

bool RunJournal::Leftover(const std::string& install_dir) {
  if (install_dir.empty()) return false;
  const std::string path = WithTrailingSlash(install_dir) + kFileName;
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  // A journal whose run still holds its lock is no leftover, nor is an empty one: its run has
  // made it but not locked it yet, and changed nothing.
  struct stat st {};
  const bool unlocked =
      ::flock(fd, LOCK_SH | LOCK_NB) == 0 && ::fstat(fd, &st) == 0 && st.st_size > 0;
  ::close(fd);
  return unlocked;
}

RunEnd RunJournal::RecoverLeftover(SetupSession& s, const std::string& install_dir) {
  if (!Leftover(install_dir) || s.journal.active()) return {};
  const std::string path = WithTrailingSlash(install_dir) + kFileName;
  // Held for the undo, so no other kestrin starts on the journal meanwhile.
  const base::UniqueFd lock(::open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!lock || ::flock(lock.get(), LOCK_EX | LOCK_NB) != 0) return {};
  const auto records = ParseJournal(ReadWhole(path).value_or(""));
  if (records.empty()) return {};
  // A run killed while it cleaned up after its commit had ended well: its cleaning is finished.
  if (records.back()[0] == "commit") {
    FinishCommit(records, path);
    return {};
  }
  if (s.Ask(FillPlaceholders(kLeftoverText, WithoutTrailingSlash(install_dir)),
            s.title.empty() ? "Setup" : s.title, Buttons::kOkCancel, Icon::kWarning) != Answer::kOk)
    return RunEnd::Exit(kExitEnded);
  // Every change was journaled with what puts it back, so the records alone undo the run.
  RollBackRecords(records, s.registry, path);
  return {};
}

}  // namespace kestrin
