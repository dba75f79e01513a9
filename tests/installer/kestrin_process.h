#pragma once
// The real kestrin binary of the build, started with an answer file on a source directory:
// its output goes to a file of its own, it may be given a file-size limit (the full disk of
// a test) and may be killed.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "installer/installer_fakes.h"
#include "support/temp_system_root.h"

namespace kestrin_test {

class KestrinProcess {
 public:
  KestrinProcess() {
    char dir[] = "/tmp/kestrin-out-XXXXXX";
    out_dir_ = ::mkdtemp(dir);
  }
  ~KestrinProcess() {
    std::error_code ec;
    std::filesystem::remove_all(out_dir_, ec);
  }
  KestrinProcess(const KestrinProcess&) = delete;
  KestrinProcess& operator=(const KestrinProcess&) = delete;

  // Starts `kestrin --answers <answers> <source>`; `file_size_limit` > 0 lets no file grow
  // beyond that many bytes.
  pid_t Start(const std::string& answers, const std::string& source, rlim_t file_size_limit = 0) {
    const std::string program = (kit_test::BuildDir() / "bin" / "kestrin").string();
    return StartProgram(program, {"--answers", AnswerFile(answers), source}, file_size_limit);
  }

  // `answers` in a file of its own, named in full.
  std::string AnswerFile(const std::string& answers) {
    const std::string file = out_dir_ + "/answers" + std::to_string(runs_++);
    WriteFile(file, answers);
    return file;
  }

  // Any program (an installed kestrin, the launcher) with its output in the same file.
  pid_t StartProgram(const std::string& program, const std::vector<std::string>& args,
                     rlim_t file_size_limit = 0) {
    std::vector<const char*> argv{program.c_str()};
    for (const std::string& a : args) argv.push_back(a.c_str());
    argv.push_back(nullptr);
    const std::string out = out_dir_ + "/out";
    const pid_t pid = ::fork();
    if (pid != 0) return pid;
    // The child: only async-signal-safe calls until exec.
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
    if (fd >= 0) {
      ::dup2(fd, 1);
      ::dup2(fd, 2);
    }
    if (file_size_limit > 0) {
      const struct rlimit limit = {file_size_limit, file_size_limit};
      ::setrlimit(RLIMIT_FSIZE, &limit);
    }
    ::execv(program.c_str(), const_cast<char* const*>(argv.data()));
    ::_exit(127);
  }

  static int Wait(pid_t pid) {
    int status = 0;
    ::waitpid(pid, &status, 0);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
  }

  int Run(const std::string& answers, const std::string& source, rlim_t file_size_limit = 0) {
    return Wait(Start(answers, source, file_size_limit));
  }

  std::string Output() const { return ReadFile(out_dir_ + "/out"); }
  // A file outside every snapshot, for programs the test starts to leave a mark.
  std::string Marker() const { return out_dir_ + "/marker"; }

 private:
  std::string out_dir_;
  int runs_ = 0;
};

inline bool WaitFor(const std::function<bool()>& condition) {
  for (int i = 0; i < 2000; ++i) {
    if (condition()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

}  // namespace kestrin_test
