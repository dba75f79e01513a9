#pragma once
// One run of the copy and registration steps inside a private system root: a source
// directory, an installation directory that does not exist yet, the real steps of
// installer/steps with a small stand-in for the log's removal (the shell helper's part), and
// message boxes answered from a script.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "installer/installer_fakes.h"
#include "installer/tree_snapshot.h"
#include "registry/registry.h"
#include "steps/install_steps.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "support/temp_system_root.h"
#include "sysroot/system_root.h"
#include "wizard/scripted_prompter.h"
#include "wizard/unattended_run.h"

namespace kestrin_test {

namespace fs = std::filesystem;

// The real copy steps, with stand-ins for the shell helper's part reduced to what these
// tests need: usage counts as REG_DWORD values, and the removal of a component's log (private
// files deleted, counts lowered, made directories removed when empty).
class CopySteps : public BaseInstallSteps {
 public:
  static constexpr char kCounts[] = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\SharedDLLs";
  std::vector<std::string> counted;

  void IncrementSharedCount(SetupSession& s, const std::string& path, bool existed) override {
    counted.push_back(path + (existed ? " (existed)" : ""));
    const auto count = s.registry.GetDword(reg::Hive::kLocalMachine, kCounts, path);
    s.registry.SetValue(reg::Hive::kLocalMachine, kCounts, path,
                        reg::Value::Dword(count.value_or(existed ? 1 : 0) + 1));
  }
  void RemoveComponent(SetupSession& s, int i, int) override {
    const auto lines = SplitLines(s.components[i].log);
    for (auto it = lines.rbegin(); it != lines.rend(); ++it) {
      const size_t eq = it->find('=');
      if (eq == std::string::npos) continue;
      const std::string key = it->substr(0, eq), value = it->substr(eq + 1);
      std::error_code ec;
      if (key == "Install_PrivateFile") fs::remove(value, ec);
      if (key == "Install_CreateDir" && fs::is_empty(value, ec)) fs::remove(value, ec);
      if (key == "Install_SharedFile") {
        const auto count = s.registry.GetDword(reg::Hive::kLocalMachine, kCounts, value);
        if (count.value_or(1) <= 1) {
          fs::remove(value, ec);
          s.registry.DeleteValue(reg::Hive::kLocalMachine, kCounts, value);
        } else {
          s.registry.SetValue(reg::Hive::kLocalMachine, kCounts, value,
                              reg::Value::Dword(*count - 1));
        }
      }
    }
  }
};

class CopyRig {
 public:
  CopyRig() : source(root.path() / "quelle"), target(root.path() / "ziel") {
    fs::create_directories(source);
    fs::create_directories(root.path() / "tmp");
    if (const char* tmp = std::getenv("TMP")) old_tmp_ = tmp;
    setenv("TMP", (root.path() / "tmp").c_str(), 1);
  }
  ~CopyRig() {
    if (old_tmp_)
      setenv("TMP", old_tmp_->c_str(), 1);
    else
      unsetenv("TMP");
  }

  void Answer(const std::string& text, const std::string& button, bool always = false) {
    answers_.push_back({text, button, always, false, 0});
  }

  // A file of the source directory.
  fs::path Source(const std::string& name, const std::string& content, mode_t mode = 0644) {
    const fs::path p = source / name;
    WriteFile(p, content);
    ::chmod(p.c_str(), mode);
    return p;
  }

  // The setup list; "%T" stands for the installation directory, "%S" for the source.
  void List(std::string text) {
    for (size_t at; (at = text.find("%T")) != std::string::npos;) text.replace(at, 2, target);
    for (size_t at; (at = text.find("%S")) != std::string::npos;) text.replace(at, 2, source);
    list_ = "[Setup]\nTitle=Kit\n" + text;
  }

  // Reads the list into a fresh session (so tests may change it before running).
  SetupSession& Prepare() {
    prompter_ = std::make_unique<ScriptedPrompter>(answers_, &log);
    session = std::make_unique<SetupSession>(*prompter_, toolkit, steps, registry);
    session->today = [] { return std::string("05.03.2024"); };
    session->windows_dir = sysroot::SystemRoot::WindowsDir().string() + "/";
    session->system_dir = sysroot::SystemRoot::SystemDir().string() + "/";
    session->source_dir = source.string() + "/";
    session->install_dir = target.string() + "/";
    SetupList(*session).ReadSetupListText(list_);
    session->install_dir = target.string() + "/";
    session->needed_kb = 1;
    return *session;
  }

  // A first installation's copy and registration steps; the exit code of the program's end,
  // or 0 when the run came through (its journal then committed).
  int Install() {
    return Run([](SetupSession& s) {
      s.steps.CopyStep(s);
      s.steps.RegisterQueuedFiles(s);
      s.steps.RunCommands(s);
    });
  }

  int Run(const std::function<void(SetupSession&)>& work) {
    if (!session) Prepare();
    try {
      work(*session);
      session->journal.Commit();
      return 0;
    } catch (const SetupEnd& end) {
      return end.exit_code;
    } catch (const ScriptError& e) {
      UndoAfterScriptError(*session, log);
      return kExitScript;
    }
  }

  // The source directory never changes and is left out.
  RootSnapshot Snap() const { return SnapshotRoot(root.path(), registry, {"quelle"}); }
  const std::vector<std::string>& shown() const { return prompter_->shown(); }
  std::string Log(int component = 0) const { return session->components[component].log; }
  std::string Target(const std::string& name) const { return (target / name).string(); }

  kit_test::TempSystemRoot root;
  fs::path source;
  fs::path target;
  std::ostringstream log;
  FakeToolkit toolkit;
  CopySteps steps;
  reg::Registry registry;
  std::unique_ptr<SetupSession> session;

 private:
  std::vector<ScriptAnswer> answers_;
  std::unique_ptr<ScriptedPrompter> prompter_;
  std::string list_ = "[Setup]\nTitle=Kit\n";
  std::optional<std::string> old_tmp_;
};

// A file carrying a version resource: "MZ", then the fixed-info block at an aligned place.
inline std::string PeFile(uint16_t a, uint16_t b, uint16_t c, uint16_t d,
                          const std::string& tail = "") {
  std::string bytes = "MZ";
  bytes.resize(64, '\0');
  auto put = [&](uint32_t v) {
    for (int k = 0; k < 4; ++k) bytes += static_cast<char>((v >> (8 * k)) & 0xFF);
  };
  put(0xFEEF04BD);
  put(0x00010000);
  put((uint32_t{a} << 16) | b);
  put((uint32_t{c} << 16) | d);
  return bytes + tail;
}

// Sets a file's modification time to local noon of the given day.
inline void SetModified(const fs::path& file, int year, int month, int day, int hour = 12) {
  std::tm t{};
  t.tm_year = year - 1900;
  t.tm_mon = month - 1;
  t.tm_mday = day;
  t.tm_hour = hour;
  t.tm_isdst = -1;
  const std::time_t when = std::mktime(&t);
  const struct timespec times[2] = {{when, 0}, {when, 0}};
  ::utimensat(AT_FDCWD, file.c_str(), times, 0);
}

}  // namespace kestrin_test
