#include "launcher.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <iostream>
#include <system_error>

#include "sysroot/system_root.h"

extern char** environ;

namespace launcher {

namespace {

std::string WithSlash(std::string path) {
  if (path.empty() || path.back() != '/') path += '/';
  return path;
}

bool WriteAll(int fd, const char* data, ssize_t size) {
  while (size > 0) {
    const ssize_t n = write(fd, data, static_cast<size_t>(size));
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    data += n;
    size -= n;
  }
  return true;
}

}  // namespace

LaunchPlan PlanLaunch(const std::string& command_line, const std::string& current_dir,
                      const std::string& windows_dir, const std::string& answers) {
  LaunchPlan plan;
  plan.argument = command_line.empty() ? current_dir : command_line;
  // The installer starts in the root directory, so a relative directory is named in full.
  if (!plan.argument.empty() && plan.argument.front() != '/')
    plan.argument = WithSlash(current_dir) + plan.argument;
  plan.source = WithSlash(plan.argument) + "kestrin";
  plan.target = WithSlash(windows_dir) + "kestrin";
  plan.argv = {plan.target};
  if (!answers.empty()) {
    const std::string file = answers.front() == '/' ? answers : WithSlash(current_dir) + answers;
    plan.argv.insert(plan.argv.end(), {"--answers", file});
  }
  plan.argv.insert(plan.argv.end(), {"-setup", plan.argument});
  return plan;
}

bool CopyProgram(const std::string& source, const std::string& target) {
  const int in = open(source.c_str(), O_RDONLY | O_CLOEXEC);
  if (in < 0) return false;
  struct stat source_stat {
  }, target_stat{};
  // Truncating a file that is its own source would destroy it.
  if (fstat(in, &source_stat) == 0 && stat(target.c_str(), &target_stat) == 0 &&
      source_stat.st_dev == target_stat.st_dev && source_stat.st_ino == target_stat.st_ino) {
    close(in);
    return false;
  }
  const int out = open(target.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0755);
  if (out < 0) {
    close(in);
    return false;
  }
  fchmod(out, 0755);
  char block[1024];
  bool ok = true;
  while (true) {
    const ssize_t n = read(in, block, sizeof block);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      ok = n == 0;
      break;
    }
    if (!WriteAll(out, block, n)) {
      ok = false;
      break;
    }
  }
  close(in);
  if (close(out) != 0) ok = false;
  return ok;
}

bool StartDetached(const std::vector<std::string>& argv) {
  std::vector<char*> args;
  for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  pid_t pid = -1;
  return posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ) == 0;
}

int RunLauncher(const std::string& command_line, const std::string& answers) {
  std::error_code ec;
  const std::string cwd = std::filesystem::current_path(ec).string();
  const LaunchPlan plan =
      PlanLaunch(command_line, cwd, sysroot::SystemRoot::WindowsDir().string(), answers);
  CopyProgram(plan.source, plan.target);
  if (chdir("/") != 0) {
    // Staying where we are only keeps the directory busy; the start goes on.
  }
  if (!StartDetached(plan.argv)) std::cerr << "setup: cannot start " << plan.target << "\n";
  return 1;
}

}  // namespace launcher
