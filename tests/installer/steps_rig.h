#pragma once
// A real installer run for the step tests: the real steps behind the wizard, the real toolkit
// (desktop entries and hives in a private system root), message boxes answered from a script.
// Only the file copying is a stand-in here: each file line is installed by a plain copy and
// logged, so the tests see exactly what the steps under test make of it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/text.h"
#include "installer/exit_code.h"
#include "registry/registry.h"
#include "steps/component_choice.h"
#include "steps/install_steps.h"
#include "steps/setup_list.h"
#include "steps/setup_session.h"
#include "support/temp_system_root.h"
#include "sysroot/system_root.h"
#include "toolkit/system_toolkit.h"
#include "wizard/scripted_prompter.h"
#include "wizard/setup_wizard.h"

namespace kestrin_test {

using namespace kestrin;
namespace fs = std::filesystem;

// The real toolkit; library unregistration is recorded (with whether the file was still there)
// instead of loading the library.
class RecordingToolkit : public SystemToolkit {
 public:
  std::vector<std::string> unregistered;
  long SelfUnregisterLibrary(const std::string& path) override {
    unregistered.push_back(path + (fs::exists(path) ? "" : " (gone)"));
    return 0;
  }
};

// The real steps with a plain copy in place of file installation.
class CopyingSteps : public BaseInstallSteps {
 public:
  void CopyStep(SetupSession& s) override {
    s.components[0].installed = "*";
    s.current_component = 0;
    MakeDirs(s, WithoutTrailingSlash(s.install_dir));
    WriteRememberedDir(s);
    for (int i = 0; i <= s.ComponentCount(); ++i) {
      if (!ToInstall(s, i)) continue;
      s.components[i].installed = "*";
      s.current_component = i;
      InstallComponent(s, i);
    }
  }

  void InstallComponent(SetupSession& s, int i) override {
    SetupList list(s);
    const std::string items = s.components[i].items;
    for (const std::string& line : SplitLines(items)) {
      if (line.empty() || line.front() == '$') continue;
      s.current_component = i;
      const FileLine f = list.SplitFileLine(line);
      MakeDirs(s, WithoutTrailingSlash(f.dest_dir));
      const std::string dest = f.dest_dir + f.dest_name;
      bool kept = false;
      for (const auto& entry : s.form.changed_files)
        if (entry.marked && base::EqualsIgnoringAsciiCase(entry.path, dest)) kept = true;
      if (kept && fs::exists(dest)) {
        list.AppendLog("Note", f.source_name + ": Aus alter Installation übernommen");
        continue;
      }
      const bool existed = fs::exists(dest);
      fs::copy_file(s.source_dir + f.source_name, dest, fs::copy_options::overwrite_existing);
      if (f.shared) {
        s.steps.IncrementSharedCount(s, dest, existed);
        list.AppendLog("SharedFile", dest);
      } else {
        list.AppendLog("PrivateFile", dest);
      }
      if (base::EqualsIgnoringAsciiCase(f.registration, "$(DLLSELFREGISTER)"))
        list.AppendLog("DllSelfRegister", dest);
    }
  }

 private:
  static void MakeDirs(SetupSession& s, const std::string& dir) {
    std::string prefix;
    size_t at = 0;
    while (at != std::string::npos) {
      at = dir.find('/', at + 1);
      prefix = dir.substr(0, at);
      if (!fs::exists(prefix)) {
        fs::create_directory(prefix);
        SetupList(s).AppendLog("CreateDir", prefix);
      }
    }
  }
};

inline void WriteText(const fs::path& path, const std::string& text) {
  fs::create_directories(path.parent_path());
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

inline std::string ReadText(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

// One kestrin run after another in one private system root.
class StepsRig {
 public:
  StepsRig() : source(root.path() / "source") { fs::create_directories(source); }

  // A run of kestrin with `command_line`; `answers` as in an answer file ("text => button").
  // Returns the exit code when the start ended the program, else -1.
  int Start(const std::string& command_line, std::vector<ScriptAnswer> answers = {}) {
    log.str("");
    prompter = std::make_unique<ScriptedPrompter>(std::move(answers), &log);
    toolkit = std::make_unique<RecordingToolkit>();
    session = std::make_unique<SetupSession>(*prompter, *toolkit, steps, registry);
    session->today = [this] { return today; };
    wizard = std::make_unique<SetupWizard>(*session);
    return Do([&](SetupWizard& w) { return w.Start(command_line); });
  }

  template <typename F>
  int Do(F&& action) {
    return ExitCodeOf([&] { return action(*wizard); });
  }

  // Presses Next until the program ends; the exit code, or -1 after too many pages.
  int NextToEnd() {
    for (int i = 0; i < 10; ++i) {
      const int code = Do([](SetupWizard& w) { return w.OnNext(); });
      if (code >= 0) return code;
    }
    return -1;
  }

  // A first installation with the components chosen by name (the others cleared), through
  // every page to "Fertig". `dir` replaces the proposed directory when given.
  int Install(const std::vector<std::string>& chosen, const std::string& dir = {},
              std::vector<ScriptAnswer> answers = {}) {
    if (Start(source.string(), std::move(answers)) >= 0) return -2;
    if (!dir.empty())
      Do([&](SetupWizard& w) { return w.OnChangeDirectory([&](auto&) { return dir; }); });
    // A list without components goes on to the copy at once.
    if (const int code = Do([](SetupWizard& w) { return w.OnNext(); }); code >= 0) return code;
    Choose(chosen);
    return NextToEnd();
  }

  // Maintenance of the installation in `dir`: "Komponenten hinzufügen / entfernen" with the
  // components chosen by name, then on to the end.
  int Modify(const std::string& dir, const std::vector<std::string>& chosen,
             std::vector<ScriptAnswer> answers = {}) {
    if (Start("-setup " + dir, std::move(answers)) >= 0) return -2;
    if (Do([](SetupWizard& w) { return w.OnUninstall(); }) >= 0) return -3;
    Choose(chosen);
    return NextToEnd();
  }

  int RemoveAll(const std::string& dir) {
    if (Start("-setup " + dir) >= 0) return -2;
    const int code = Do([](SetupWizard& w) { return w.OnUninstallAll(); });
    return code >= 0 ? code : NextToEnd();
  }

  const FormModel& form() const { return session->form; }

  void Choose(const std::vector<std::string>& chosen) {
    for (int i = 1; i <= session->ComponentCount(); ++i) {
      bool on = false;
      for (const auto& name : chosen) on = on || session->components[i].name == name;
      Do([&](SetupWizard& w) { w.OnKomponente(i - 1, on); });
    }
  }

  std::string Source(const std::string& name, const std::string& text) {
    WriteText(source / name, text);
    return (source / name).string();
  }

  kit_test::TempSystemRoot root;
  fs::path source;
  std::string today = TodayText();  // files copied now are not "changed since"
  reg::Registry registry;
  CopyingSteps steps;
  std::ostringstream log;
  std::unique_ptr<ScriptedPrompter> prompter;
  std::unique_ptr<RecordingToolkit> toolkit;
  std::unique_ptr<SetupSession> session;
  std::unique_ptr<SetupWizard> wizard;
};

}  // namespace kestrin_test
