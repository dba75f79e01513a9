#pragma once
// The state of one installer run that every room above the session shares: mode, page code,
// directories, product settings, component table, the window's model and the services the run
// uses. The steps add what they own for the run (SetupSession in steps/).
//
// Used on the installer's one thread only.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "list/component_entry.h"
#include "list/file_line.h"
#include "session/form_model.h"
#include "session/prompter.h"
#include "session/run_end.h"

namespace reg {
class Registry;
}

namespace kestrin {

class SetupToolkit;

// Exit codes of kestrin.
inline constexpr int kExitFinished = 0;  // finish page left with "Fertig"
inline constexpr int kExitEnded = 1;     // the run ended on a message (missing setup list)
inline constexpr int kExitUsage = 2;     // cannot start: bad command line or answer file
inline constexpr int kExitAborted = 3;   // cancelled or aborted; this run's work undone
inline constexpr int kExitScript = 4;    // the answer file did not answer or ran out
// Finished, but files of the list were passed over (each has a Note in the record).
inline constexpr int kExitIncomplete = 5;

// Thrown by a step that ends the run from inside its copy, registration or command loops (a
// message answered "Abbrechen", a stop request), where every level of those loops would
// otherwise have to pass the end on. The wizard turns it into its RunEnd; nothing above the
// wizard sees it.
struct SetupEnd {
  int exit_code;
};

struct RunSession {
  RunSession(Prompter& prompter, SetupToolkit& toolkit, reg::Registry& registry);

  Prompter& prompter;
  SetupToolkit& toolkit;
  reg::Registry& registry;

  InstallMode mode = InstallMode::kInstall;
  int16_t page_code = 0;

  // Each ends with "/" once set.
  std::string source_dir;
  std::string start_source_dir;
  std::string install_dir;
  std::string windows_dir;
  std::string system_dir;

  std::string list_path;  // the setup list or record read last, named by its messages
  std::string title;
  std::string company = "Ostrevo";
  std::string message_title = "Setup-Meldung";  // title of file and disk messages

  std::vector<ComponentEntry> components;   // [0] is the base component
  std::vector<PreviousComponent> previous;  // [0] the base component, then 1..count
  int current_component = 0;                // the component AppendLog writes to
  SplitState split;
  std::string command_queue;
  int64_t needed_kb = 0;  // total need of the last disk-space display

  FormModel form;

  // Today as dd.mm.yyyy; tests set a fixed day.
  std::function<std::string()> today;
  // Lets the window show a change at once (runs pending window events); may be empty.
  std::function<void()> refresh;
  // Whether a line fits the run page's status labels with the window's font; empty means
  // the design measure.
  std::function<bool(const std::string&)> status_fits;

  int ComponentCount() const { return static_cast<int>(components.size()) - 1; }
  // Whether component files are copied (medium mode 0, or 2 with the medium box unchecked).
  bool FilesCopied(const ComponentEntry& c) const;

  // Shows a message with the normal pointer; the previous pointer comes back afterwards.
  Answer Ask(const std::string& text, const std::string& title, Buttons buttons, Icon icon,
             int default_button = 0);
  void Refresh() const {
    if (refresh) refresh();
  }
  // Ends the run from inside a step's loops (see SetupEnd).
  [[noreturn]] void End(int exit_code) { throw SetupEnd{exit_code}; }
};

// A message of the string table with every "|1" and "|2" replaced by its value, in one pass
// (a value that itself holds "|2" stays as it is).
std::string FillPlaceholders(std::string_view text, std::string_view value1,
                             std::string_view value2 = {});

// "dd.mm.yyyy" of the local date.
std::string TodayText();
std::string WithTrailingSlash(std::string path);
// Without the trailing "/", a root keeps it.
std::string WithoutTrailingSlash(std::string path);

}  // namespace kestrin
