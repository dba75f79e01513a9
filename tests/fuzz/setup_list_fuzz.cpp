// Fuzz target for the installer's readers of outside text: a setup list or installation record
// read into a session, each of its file lines split with the run's shared split state, and the
// answer file of unattended runs. Besides not crashing: whatever is read stays UTF-8, the
// check boxes match the components, and an accepted file line keeps the promises its users
// rely on.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "installer/list/file_line.h"
#include "installer/list/text_encoding.h"
#include "installer/session/prompter.h"
#include "installer/steps/install_steps.h"
#include "installer/steps/setup_list.h"
#include "installer/steps/setup_session.h"
#include "installer/toolkit/system_toolkit.h"
#include "installer/wizard/answer_script.h"
#include "registry/registry.h"

namespace {

class SilentPrompter : public kestrin::Prompter {
 public:
  kestrin::Answer Show(const kestrin::Message& m) override {
    return kestrin::AnswerAt(m.buttons, 0);
  }
  std::string Input(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
};

// The registry and the seeded macro directories live in a private system root (the test
// suite's own when replayed there).
const std::string& FuzzRoot() {
  static const std::string root = [] {
    if (const char* given = std::getenv("VIDEOKIT_ROOT"); given && *given)
      return std::string(given);
    char pattern[] = "/tmp/setup-list-fuzz-XXXXXX";
    const char* dir = mkdtemp(pattern);
    if (!dir) std::abort();
    setenv("VIDEOKIT_ROOT", dir, 1);
    return std::string(dir);
  }();
  return root;
}

void Check(bool condition) {
  if (!condition) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  FuzzRoot();
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  static SilentPrompter prompter;
  static kestrin::SystemToolkit toolkit;
  static kestrin::BaseInstallSteps steps;
  static reg::Registry registry;

  for (kestrin::InstallMode mode :
       {kestrin::InstallMode::kInstall, kestrin::InstallMode::kModify}) {
    kestrin::SetupSession session(prompter, toolkit, steps, registry);
    session.mode = mode;
    session.windows_dir = "/fuzz/windows/";
    session.system_dir = "/fuzz/windows/system/";
    kestrin::SetupList list(session);
    list.ReadSetupListText(text);

    const int count = session.ComponentCount();
    Check(count >= 0);
    Check(session.form.komponente.size() == static_cast<size_t>(count > 0 ? count : 1));
    Check(kestrin::IsValidUtf8(session.title) && kestrin::IsValidUtf8(session.install_dir));
    for (const auto& c : session.components) {
      Check(c.program_bytes >= 0 && c.windows_bytes >= 0);
      Check(c.selected == 0 || c.selected == 1);
      Check(c.medium_mode >= 0 && c.medium_mode <= 2);
    }

    kestrin::LineContext context;
    context.resolve_dir = [&list](std::string_view t) { return list.ResolveDestDir(t); };
    kestrin::SplitState split;
    for (int i = 0; i <= count; ++i) {
      for (const std::string& line : kestrin::SplitLines(session.components[i].items)) {
        if (!line.empty() && line.front() == '$') continue;
        const kestrin::SplitResult r = kestrin::SplitFileLine(line, split, context);
        if (!r.ok()) continue;
        Check(!r.line.source_name.empty() && !r.line.dest_name.empty());
        Check(r.line.size >= 0);
        if (r.line.continuation) {
          Check(r.line.dest_dir.empty() && split.in_progress);
        } else {
          Check(!r.line.dest_dir.empty() && r.line.dest_dir.back() == '/');
          Check(r.line.date.month >= 1 && r.line.date.month <= 12);
          Check(r.line.date.day >= 1 && r.line.date.day <= 31);
          Check(split.in_progress == !r.line.split.empty());
        }
        if (split.in_progress) Check(split.dest_name == r.line.dest_name);
      }
    }
  }
  // A line on its own, as an install step meets one.
  kestrin::SplitState split;
  kestrin::SplitFileLine(text, split, kestrin::LineContext{});

  const base::Result<kestrin::AnswerScript> script = kestrin::ParseAnswerScript(text);
  Check(script.ok() || !script.error().message.empty());
  kestrin::SplitCommandWords(std::string(text));
  return 0;
}
