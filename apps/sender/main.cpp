// The sender program: captures, compresses and serves frames to every receiver that asks on
// the command port.
#include <unistd.h>
#include <csignal>
#include <cstdio>
#include <string>
#include <vector>

#include <QApplication>
#include <QSocketNotifier>

#include "console_user_dialogs.h"
#include "main_window.h"
#include "qt_user_dialogs.h"
#include "sender_options.h"

namespace {

// Read end, then write end. Both stay -1 until main has made the pipe, and the signal handlers are
// installed only after that.
int g_term_pipe[2] = {-1, -1};

// A signal handler may call only async-signal-safe functions such as write, so it just sends a
// byte and leaves closing the window to the event loop.
void OnTerminate(int) {
  const char c = 1;
  [[maybe_unused]] auto n = write(g_term_pipe[1], &c, 1);
}

int Fail(UserDialogs& dialogs, const std::string& text) {
  dialogs.MessageBox(text, "Video-Sender", MsgButtons::kOk, MsgIcon::kCritical, 0);
  return 1;
}

}  // namespace

int main(int argc, char** argv) {
  // Help is looked for before QApplication exists, so it also works where no display is available.
  std::vector<std::string> args(argv + 1, argv + argc);
  for (const auto& a : args) {
    if (a == "--help" || a == "-h") {
      std::fputs(SenderHelpText().c_str(), stdout);
      return 0;
    }
  }
  QApplication app(argc, argv);
  // QApplication takes its own options out of the argument list; reading it again keeps them from
  // being reported as unknown.
  args.clear();
  const QStringList qt_args = QApplication::arguments();
  for (int i = 1; i < qt_args.size(); ++i) args.push_back(qt_args[i].toStdString());
  const SenderOptions options = ParseSenderOptions(args);
  if (!options.error.empty()) {
    std::fprintf(stderr, "sender: %s\n%s", options.error.c_str(), SenderHelpText().c_str());
    return 2;
  }

  ConsoleUserDialogs console;
  QtUserDialogs boxes;
  UserDialogs& dialogs = options.stats ? static_cast<UserDialogs&>(console) : boxes;

  std::unique_ptr<MainWindow> window;
  try {
    window = std::make_unique<MainWindow>(HostControlFactory(), dialogs);
  } catch (const std::exception& e) {
    return Fail(dialogs, e.what());
  }
  boxes.SetParent(window.get());
  window->SetStatsOutput(options.stats);
  std::string error;
  // Load fills the device menu in which ApplyOptions looks up the requested device, so it has to
  // run first.
  if (!window->Load(options.port, &error)) return Fail(dialogs, error);
  if (!window->ApplyOptions(options, &error)) return Fail(dialogs, error);

  // SIGTERM and SIGINT close the window as the close box does.
  if (pipe(g_term_pipe) == 0) {
    std::signal(SIGTERM, OnTerminate);
    std::signal(SIGINT, OnTerminate);
    auto* notifier = new QSocketNotifier(g_term_pipe[0], QSocketNotifier::Read, &app);
    // With the window as context the connection ends when the window is destroyed, so the lambda
    // never runs on an empty pointer.
    QObject::connect(notifier, &QSocketNotifier::activated, window.get(), [&] {
      char c;
      [[maybe_unused]] auto n = read(g_term_pipe[0], &c, 1);
      window->close();
    });
  }
  window->show();
  const int rc = app.exec();
  window.reset();  // the controls end their connections, timers and threads here
  return rc;
}
