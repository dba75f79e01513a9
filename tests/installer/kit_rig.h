#pragma once
// A run of the real kestrin on the kit's own installation source in a private system root:
// the source laid out beside the root as links to the build's files (cheap, and a test may
// take one away or add a changed one), the snapshot of the root without that source. The
// desktop's folders (XDG_DATA_HOME, XDG_CONFIG_HOME) lie inside the root, so its snapshot
// covers them too.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "installer/installer_fakes.h"
#include "installer/kestrin_process.h"
#include "installer/tree_snapshot.h"
#include "list/file_line.h"
#include "registry/registry.h"
#include "steps/setup_list.h"
#include "steps/version_rule.h"
#include "support/temp_system_root.h"

namespace kestrin_test {

inline std::filesystem::path KitSource() {
  return kit_test::BuildDir() / "installation-source";
}

// The files the kit's list installs, in its order.
inline std::vector<std::string> KitFiles() {
  std::vector<std::string> files;
  for (const std::string& line : kestrin::SplitLines(ReadFile(KitSource() / "setup.lst"))) {
    if (line.rfind("File", 0) != 0) continue;
    const auto fields = kestrin::SplitFields(line.substr(line.find('=') + 1));
    if (fields && fields->size() >= 4) files.push_back((*fields)[3]);
  }
  return files;
}

// An environment variable set for the programs a test starts while the object lives.
class ScopedEnv {
 public:
  ScopedEnv(const char* name, const std::string& value) : name_(name) {
    if (const char* old = std::getenv(name)) old_ = old;
    setenv(name, value.c_str(), 1);
  }
  ~ScopedEnv() {
    if (old_)
      setenv(name_, old_->c_str(), 1);
    else
      unsetenv(name_);
  }
  ScopedEnv(const ScopedEnv&) = delete;
  ScopedEnv& operator=(const ScopedEnv&) = delete;

 private:
  const char* name_;
  std::optional<std::string> old_;
};

// The answers of an update from the first page: the installation in `dir`, the components
// the update proposes; `more` answers the run's messages.
inline std::string UpdateAnswers(const std::filesystem::path& dir, const std::string& more = "") {
  return "expect-page Picture_Drive\ndirectory " + dir.string() +
         "\nnext\nexpect-page Picture_UnInstall\nupdate\nexpect-page Picture_Optionen\nnext\n" +
         more + "expect-page Picture_Fertig\nnext\n";
}

// The answers of a maintenance run that removes everything.
inline constexpr char kRemoveAllAnswers[] =
    "expect-page Picture_UnInstall\nuninstall-all\nexpect-page Picture_Fertig\nnext\n";

// The next start after a kill, on the first page: the leftover journal undone, then cancelled.
inline constexpr char kRecoverAnswers[] =
    "answer unterbrochen => OK\ncancel\nanswer Setup wirklich abbrechen? => Ja\n";

class KitRun {
 public:
  KitRun()
      : source(root.path() / "quelle"),
        target(root.path() / "Program Files" / "VideoKit"),
        tmp_("TMP", (root.path() / "tmp").string()) {
    LinkSource(source);
    std::filesystem::create_directories(root.path() / "tmp");
  }
  KitRun(const KitRun&) = delete;
  KitRun& operator=(const KitRun&) = delete;

  // Another source beside the first, as links to the build's files.
  static void LinkSource(const std::filesystem::path& dir) {
    std::filesystem::create_directories(dir);
    for (const auto& entry : std::filesystem::directory_iterator(KitSource()))
      std::filesystem::create_hard_link(entry.path(), dir / entry.path().filename());
  }

  // A newer source in `dir` beside the first: each of `newer` a copy of its own with today's
  // time, dated next year in the list (a later day than the installed one, as a file's time
  // after the installation would mark the installed copy as changed by the user); each of
  // `missing` not there.
  static void NewerSource(const std::filesystem::path& dir, const std::vector<std::string>& newer,
                          const std::vector<std::string>& missing = {}) {
    LinkSource(dir);
    std::string list = ReadFile(dir / "setup.lst");
    const std::string next_year = std::to_string(kestrin::FileDateOf(std::time(nullptr)).year + 1);
    for (const std::string& name : newer) {
      std::filesystem::remove(dir / name);
      std::filesystem::copy_file(KitSource() / name, dir / name);
      const size_t line = list.find("," + name + "," + name + ",");
      ASSERT_NE(line, std::string::npos) << name;
      const size_t date = list.find(",,,", line) + 3;
      list.replace(date, list.find(',', date) - date, "1/2/" + next_year);
    }
    for (const std::string& name : missing) std::filesystem::remove(dir / name);
    std::filesystem::remove(dir / "setup.lst");
    WriteFile(dir / "setup.lst", list);
  }

  // `kestrin --answers ... -setup <dir>`: a maintenance run of the installation in `dir`.
  pid_t StartMaintenance(const std::string& answers, const std::filesystem::path& dir) {
    const std::string program = (kit_test::BuildDir() / "bin" / "kestrin").string();
    return process.StartProgram(program,
                                {"--answers", process.AnswerFile(answers), "-setup", dir.string()});
  }
  int Maintain(const std::string& answers, const std::filesystem::path& dir) {
    return KestrinProcess::Wait(StartMaintenance(answers, dir));
  }

  // Every source under the root is left out ("quelle", "quelle*").
  RootSnapshot Snap() const {
    std::vector<std::string> skip;
    for (const auto& entry : std::filesystem::directory_iterator(root.path()))
      if (entry.path().filename().string().rfind("quelle", 0) == 0)
        skip.push_back(entry.path().filename().string());
    return SnapshotRoot(root.path(), registry, skip);
  }
  // The source's own unattended installation, after `answers` (which may stand anywhere).
  int Install(const std::string& answers, rlim_t file_size_limit = 0) {
    return process.Run(answers + ReadFile(source / "unattended.txt"), source.string(),
                       file_size_limit);
  }

  kit_test::TempSystemRoot root;
  std::filesystem::path source;
  std::filesystem::path target;
  reg::Registry registry;
  KestrinProcess process;

 private:
  ScopedEnv tmp_;
};

}  // namespace kestrin_test
