// kestrin: installs the kit from a source directory that holds "setup.lst", or maintains an
// installation ("-setup" and the installation directory). With --answers it runs the same
// wizard without a window, from an answer file.
#include <QApplication>
#include <QLabel>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <iterator>

#include "base/text.h"
#include "list/file_version.h"
#include "qt/qt_prompter.h"
#include "qt/setup_window.h"
#include "registry/registry.h"
#include "steps/install_steps.h"
#include "steps/path_label.h"
#include "toolkit/system_toolkit.h"
#include "wizard/answer_script.h"
#include "wizard/scripted_prompter.h"
#include "wizard/setup_wizard.h"
#include "wizard/unattended_run.h"

namespace {

// The scripted prompter compares a BUTTON with AnswerCaption letter for letter, so the button
// names listed here have to stay in step with that function.
constexpr char kHelp[] = R"(Usage: kestrin [--answers FILE] SOURCE_DIR
       kestrin [--answers FILE] -setup INSTALL_DIR

Installs the kit from SOURCE_DIR, which holds "setup.lst", or maintains the installation in
INSTALL_DIR (add or remove components, update, remove everything). The launcher "setup" in the
installation directory starts the second form; "-setupDIR" without a blank works as well.

Options:
  --answers FILE   run the wizard without a window; FILE says what to press and answer
  --help           show this text

Answer file: one statement a line; blank lines and lines starting with "#" are skipped.
  next | back | cancel                 press "Weiter >", "< Zurück", "Abbruch"
  update | uninstall | uninstall-all   press the maintenance buttons
  directory PATH                       "Verzeichnis ändern...", type PATH, "Übernehmen"
  component NAME on|off                set the check box of component NAME
  cdsetup on|off                       set " CD-ROM/Netzwerk-gestütztes Setup"
  changed-files all|none               press "alle" or "keine" on the changed-files page
  keep PATH | drop PATH                mark or unmark one changed file
  readme on|off                        set the readme box of the finish page
  expect-page NAME                     fail unless page NAME (e.g. Picture_Optionen) shows
  answer TEXT => BUTTON                answer the next message containing TEXT, once
  always TEXT => BUTTON                answer every message containing TEXT
  input TEXT => VALUE                  answer the next input box whose prompt has TEXT
BUTTON is Ja, Nein, OK, Abbrechen, Wiederholen or Ignorieren. Statements run in order as a
user would click; answers apply wherever they stand, the first match in file order wins. A
message without an answer, a button that cannot be pressed, or running out of statements
before the program ends is an error. Every message shown is printed on standard output.

Exit codes: 0 finished, 1 ended on a message before installing (setup.lst missing,
unreadable, without Title or with an invalid line in [Setup]), 2 cannot start,
3 cancelled or aborted (this run's work undone), 4 the answer file failed (this run's work
undone), 5 finished, but files of the list were passed over (see the Notes in setup.lst).
)";

// Only blanks: the wizard reads the same command line, and it trims nothing else.
std::string Trimmed(std::string_view text) {
  return std::string(base::Trim(text, " "));
}

// A relative directory is taken from the current directory, so the record names it fully.
std::string AbsoluteCommandLine(const std::string& command_line) {
  std::string text = Trimmed(command_line);
  const bool maintenance = text.rfind("-setup", 0) == 0;
  // Skips the six characters of "-setup" and any blanks after them, so "-setup kit" and
  // "-setupkit" both give "kit". Started in /home/u, both end as "-setup /home/u/kit".
  std::string dir = maintenance ? Trimmed(text.substr(6)) : text;
  // A bare "-setup" and an absolute directory pass through as typed, which also leaves
  // "-setup/opt/kit" without a blank.
  if (dir.empty() || dir.front() == '/') return text;
  // lexically_normal folds "." and ".." by text alone and does not touch the disk: "../kit" in
  // /home/u becomes "/home/kit", whether or not it exists.
  dir = (std::filesystem::current_path() / dir).lexically_normal().string();
  return maintenance ? "-setup " + dir : dir;
}

// Returns the exit code for a run that cannot start, so main can report and leave in one
// statement.
int Fail(const std::string& line) {
  std::cerr << "kestrin: " << line << "\n";
  return kestrin::kExitUsage;
}

// The wizard without a window, from the answer file.
int RunUnattended(const std::string& answers_file, const std::string& command_line,
                  reg::Registry& registry, kestrin::InstallSteps& steps) {
  std::ifstream in(answers_file, std::ios::binary);
  if (!in) return Fail("cannot read the answer file " + answers_file + ": " + std::strerror(errno));
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const base::Result<kestrin::AnswerScript> script = kestrin::ParseAnswerScript(text);
  if (!script) return Fail(answers_file + ": " + script.error().message);
  kestrin::ScriptedPrompter prompter(script->answers, &std::cout);
  kestrin::SystemToolkit toolkit;
  kestrin::SetupSession session(prompter, toolkit, steps, registry);
  kestrin::SetupWizard wizard(session);
  try {
    if (kestrin::RunEnd end = wizard.Start(command_line)) return end.exit_code();
  } catch (const kestrin::ScriptError& e) {
    std::cerr << "kestrin: " << e.what << "\n";
    kestrin::UndoAfterScriptError(session, std::cerr);
    return kestrin::kExitScript;
  }
  return kestrin::RunActions(wizard, *script, std::cerr);
}

// The wizard in its window.
int RunWindow(int argc, char** argv, const std::string& command_line, reg::Registry& registry,
              kestrin::InstallSteps& steps) {
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY") && !(platform && *platform))
    return Fail("no display to show the wizard on; use --answers FILE for an unattended run");
  QApplication app(argc, argv);
  kestrin::QtPrompter prompter;
  // Clicks wait until the started program has ended; painting and timers go on.
  kestrin::SystemToolkit toolkit(
      [] { QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents); });
  kestrin::SetupSession session(prompter, toolkit, steps, registry);
  kestrin::SetupWizard wizard(session);
  kestrin::SetupWindow window(wizard);
  prompter.SetParent(&window);
  // The run page's status paths are shortened to what the label shows with its own font.
  session.status_fits = [&window](const std::string& text) {
    const QLabel* label = window.findChild<QLabel*>("LabelStatus1");
    if (!label) return kestrin::FitsDesignLabel(text);
    return label->fontMetrics().horizontalAdvance(QString::fromStdString(text)) <=
           label->contentsRect().width();
  };
  session.refresh = [&window] {
    window.Refresh();
    QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  };
  if (kestrin::RunEnd end = wizard.Start(command_line)) return end.exit_code();
  window.show();
  return app.exec();
}

}  // namespace

int main(int argc, char** argv) {
  // A write beyond the file-size limit fails with EFBIG like a full disk, and is reported.
  std::signal(SIGXFSZ, SIG_IGN);
  std::string answers_file;
  std::string command_line;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--help" || arg == "-h") {
      std::cout << kHelp;
      return 0;
    }
    if (arg == "--answers") {
      if (i + 1 >= argc) return Fail("--answers needs a file; see kestrin --help");
      answers_file = argv[++i];
      continue;
    }
    if (arg.rfind("--", 0) == 0) return Fail("unknown option " + arg + "; see kestrin --help");
    if (!command_line.empty()) command_line += " ";
    command_line += arg;
  }
  if (Trimmed(command_line).empty()) return Fail("no source directory given; see kestrin --help");
  command_line = AbsoluteCommandLine(command_line);

  reg::Registry registry;
  kestrin::BaseInstallSteps steps;
  if (!answers_file.empty()) return RunUnattended(answers_file, command_line, registry, steps);
  return RunWindow(argc, argv, command_line, registry, steps);
}
