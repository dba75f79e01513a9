#pragma once
// A scripted machine for installer tests: free space and file systems per directory, the
// installation steps recording their calls, and a session wired to both inside a private
// system root.

#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "installer/exit_code.h"
#include "registry/registry.h"
#include "steps/install_steps.h"
#include "steps/setup_session.h"
#include "support/temp_system_root.h"
#include "sysroot/system_root.h"
#include "toolkit/setup_toolkit.h"
#include "wizard/scripted_prompter.h"
#include "wizard/setup_wizard.h"

namespace kestrin_test {

using namespace kestrin;

class FakeToolkit : public SetupToolkit {
 public:
  // Free bytes and file system by directory prefix; the longest matching prefix wins.
  std::map<std::string, int64_t> free_bytes;
  // File system number by directory prefix; directories without a match share the number 1.
  std::map<std::string, uint64_t> drives;
  std::string viewer = "/usr/bin/xdg-open";
  std::vector<std::vector<std::string>> started;

  base::Result<int64_t> DiskSpaceFree(const std::string& dir) override {
    const std::string* best = nullptr;
    for (const auto& [prefix, bytes] : free_bytes)
      if (dir.rfind(prefix, 0) == 0 && (!best || prefix.size() > best->size())) best = &prefix;
    if (!best) return int64_t{1} << 40;
    if (free_bytes[*best] < 0) return base::Fail("Gerät nicht bereit");
    return free_bytes[*best];
  }
  std::optional<uint64_t> DriveOf(const std::string& dir) override {
    const std::string* best = nullptr;
    for (const auto& [prefix, id] : drives)
      if (dir.rfind(prefix, 0) == 0 && (!best || prefix.size() > best->size())) best = &prefix;
    return best ? drives[*best] : uint64_t{1};
  }
  int GetWinPlatform() override { return 1; }
  bool IsNTWithNewShell() override { return true; }
  std::vector<std::string> ran;
  base::Result<void> RunAndWait(const std::string& command_line, int) override {
    ran.push_back(command_line);
    return {};
  }
  bool StartProgram(const std::vector<std::string>& argv) override {
    started.push_back(argv);
    return true;
  }
  std::string DocumentViewer() override { return viewer; }
  long SelfRegisterLibrary(const std::string&) override { return 0; }
  long SelfUnregisterLibrary(const std::string&) override { return 0; }
  bool CreateShellFolder(const std::string&) override { return true; }
  bool CreateShellLink(const std::string&, const std::string&, const std::string&,
                       const std::string&) override {
    return true;
  }
  bool RemoveShellLink(const std::string&, const std::string&) override { return true; }
  bool ShellLinkExists(const std::string&, const std::string&) override { return false; }
  bool RemoveShellFolder(const std::string&) override { return true; }
  std::string GetLongPathName(const std::string& path) override { return path; }
};

class FakeSteps : public BaseInstallSteps {
 public:
  // Step names in the order they ran; tests compare these texts exactly.
  std::vector<std::string> calls;
  std::vector<std::string> changed;  // what BuildChangedFiles lists
  // Update state by component index; an index not listed gives -1.
  std::map<int, int16_t> update_states;
  // Optional hook, run after the maintenance call is recorded, through which a test can change the
  // session.
  std::function<void(SetupSession&)> on_maintenance;
  std::string remembered;

  void CopyStep(SetupSession& s) override {
    calls.push_back("copy");
    // The "*" marks a component as installed in this run, which undoing and record writing depend
    // on; it replaces an older date.
    for (auto& c : s.components)
      if (c.selected) c.installed = "*";
  }
  void CreateFolderAndLinks(SetupSession&) override { calls.push_back("links"); }
  void RegisterQueuedFiles(SetupSession&) override { calls.push_back("register"); }
  void RunCommands(SetupSession&) override { calls.push_back("commands"); }
  void RegisterUninstallEntry(SetupSession&) override { calls.push_back("uninstall-entry"); }
  std::string ReadRememberedDir(SetupSession&) override { return remembered; }
  int16_t ComputeUpdateState(SetupSession&, int i) override {
    auto it = update_states.find(i);
    return it == update_states.end() ? -1 : it->second;
  }
  void BuildChangedFiles(SetupSession& s) override {
    calls.push_back("changed-files");
    // Cleared before the page check, so a page code below 100 leaves an empty list and not that of
    // an earlier call.
    s.form.changed_files.clear();
    if (s.page_code < 100) return;
    for (const auto& path : changed) s.form.changed_files.push_back({path, false});
  }
  void RunMaintenance(SetupSession& s) override {
    calls.push_back("maintenance");
    if (on_maintenance) on_maintenance(s);
  }
  void RemoveComponent(SetupSession&, int i, int step) override {
    // Component 2 at step 0 gives "remove 2 0", so one string shows both numbers.
    calls.push_back("remove " + std::to_string(i) + " " + std::to_string(step));
  }
};

// Binary mode keeps line ends as given, which the byte-exact record comparisons need.
inline void WriteFile(const std::filesystem::path& path, const std::string& text) {
  std::filesystem::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A file that cannot be opened reads as an empty string.
inline std::string ReadFile(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One run: a private system root, a source and a target directory, the fakes, a session
// whose message boxes are answered from `answers` (add before the first message).
class Rig {
 public:
  Rig()
      : source(root.path() / "source"),
        target(root.path() / "target"),
        prompter_(std::make_unique<ScriptedPrompter>(std::vector<ScriptAnswer>{}, &log)) {
    std::filesystem::create_directories(source);
    std::filesystem::create_directories(target);
    Rebuild();
  }

  // Values set on the session earlier are lost here, while registry, toolkit and steps keep
  // theirs. The new prompter starts with the full list of answers given so far.
  void Answer(const std::string& text, const std::string& button, bool always = false) {
    answers_.push_back({text, button, always, false, 0});
    Rebuild();
  }

  // A setup list in the source directory; "%T" stands for the target directory.
  void SourceList(std::string text) { WriteFile(source / "setup.lst", Expand(text)); }
  void TargetRecord(std::string text) { WriteFile(target / "setup.lst", Expand(text)); }

  std::string Expand(std::string text) const {
    // The search starts over after a replacement until no mark is left, so a mark may occur
    // several times in a text.
    for (size_t at; (at = text.find("%T")) != std::string::npos;) text.replace(at, 2, target);
    for (size_t at; (at = text.find("%S")) != std::string::npos;) text.replace(at, 2, source);
    return text;
  }

  // The closing slash lets callers append a file name directly, as with the session's own
  // directories.
  std::string SourceDir() const { return source.string() + "/"; }
  std::string TargetDir() const { return target.string() + "/"; }

  // Starts the wizard; returns the exit code when the start ended the program, else -1.
  int Start(const std::string& command_line) {
    return ExitCodeOf([&] { return wizard->Start(command_line); });
  }
  // Runs one wizard action; returns the exit code when it ended the program, else -1.
  template <typename F>
  int Do(F&& action) {
    return ExitCodeOf([&] { return action(*wizard); });
  }

  const FormModel& form() const { return session->form; }
  const std::vector<std::string>& shown() const { return prompter_->shown(); }

  // Declared first because members are initialised in this order and source and target are built
  // from its path; it is also destroyed last.
  kit_test::TempSystemRoot root;
  std::filesystem::path source;
  std::filesystem::path target;
  std::ostringstream log;
  FakeToolkit toolkit;
  FakeSteps steps;
  reg::Registry registry;
  std::unique_ptr<SetupSession> session;
  std::unique_ptr<SetupWizard> wizard;

 private:
  // The session is built on the prompter and the wizard on the session, so the three are replaced
  // together and in this order.
  void Rebuild() {
    prompter_ = std::make_unique<ScriptedPrompter>(answers_, &log);
    session = std::make_unique<SetupSession>(*prompter_, toolkit, steps, registry);
    // A fixed day makes written records comparable as text.
    session->today = [] { return std::string("05.03.2024"); };
    session->windows_dir = sysroot::SystemRoot::WindowsDir().string() + "/";
    session->system_dir = sysroot::SystemRoot::SystemDir().string() + "/";
    wizard = std::make_unique<SetupWizard>(*session);
  }

  std::vector<ScriptAnswer> answers_;
  std::unique_ptr<ScriptedPrompter> prompter_;
};

}  // namespace kestrin_test
