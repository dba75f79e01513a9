#pragma once
// The start of the client's and the proxy's main: the command line's common answers, the
// offscreen platform without a display, the message boxes on the screen or on stderr, and
// the lines printed for scripts.
//
// Thread: the program's main thread, which becomes its user-interface thread.

#include <cstdio>
#include <exception>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "common/console_user_dialogs.h"
#include "common/qt_user_dialogs.h"
#include "common/stdin_lines.h"

namespace apps {

// A mistake on the command line is told on stderr with the usage text (exit status 2);
// --help prints the usage (0). Nothing when the program goes on; it then runs on the
// offscreen platform when there is no display.
std::optional<int> CheckCommandLine(const char* program, const std::string& error, bool help,
                                    const char* usage);
// The same for a program's parsed options (which have a `help`).
template <class Options>
std::optional<int> CheckCommandLine(const char* program, const base::Result<Options>& options,
                                    const char* usage) {
  return CheckCommandLine(program, base::MessageOf(options), options && options->help, usage);
}

// One line on stdout, flushed at once: scripts read a program's --stats lines as they come.
void PrintLine(const std::string& line);

// The program's main window from `make`; when it cannot be made (a control library that is
// not registered, say) the reason goes to stderr and there is none.
template <class Make>
auto MakeMainWindow(const char* program, Make make) -> decltype(make()) {
  try {
    return make();
  } catch (const std::exception& e) {
    std::fprintf(stderr, "%s: %s\n", program, e.what());  // the program ends with status 1
    return nullptr;
  }
}

// A program's commands on stdin (--stats): `run` carries out one line, gives the line to print
// (none when empty) and sets `quit` when the program ends with it, which closes `window`.
using ScriptLineRunner = std::function<std::string(const std::string& line, bool& quit)>;
std::unique_ptr<StdinLines> ReadScript(QWidget& window, ScriptLineRunner run);

// The program's message boxes: on the screen, or as lines on stderr for scripts (--stats).
class ProgramDialogs {
 public:
  explicit ProgramDialogs(bool console) : console_(console) {}
  UserDialogs& dialogs() {
    return console_ ? static_cast<UserDialogs&>(console_dialogs_) : qt_dialogs_;
  }
  // The window the boxes on the screen belong to.
  void SetParent(QWidget* window) { qt_dialogs_.SetParent(window); }

 private:
  bool console_;
  QtUserDialogs qt_dialogs_;
  ConsoleUserDialogs console_dialogs_;
};

}  // namespace apps
