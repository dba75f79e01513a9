// The relay program: one window that receives a stream from a sender or another proxy and
// passes it on to its own receivers. Without a display it runs on the offscreen platform.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QSocketNotifier>
#include <QTimer>

#include "close_on_signal.h"
#include "console_user_dialogs.h"
#include "proxy/proxy_options.h"
#include "proxy/proxy_window.h"
#include "qt_user_dialogs.h"

namespace {

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  proxy::ProxyOptions options;
  const std::string error =
      proxy::ParseProxyOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!error.empty()) {
    std::fprintf(stderr, "proxy: %s\n\n%s", error.c_str(), proxy::kProxyUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(proxy::kProxyUsage, stdout);
    return 0;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

  QApplication app(argc, argv);
  QtUserDialogs qt_dialogs;
  ConsoleUserDialogs console_dialogs;
  UserDialogs& dialogs = options.stats ? static_cast<UserDialogs&>(console_dialogs) : qt_dialogs;

  std::unique_ptr<proxy::ProxyWindow> window;
  try {
    window = std::make_unique<proxy::ProxyWindow>(proxy::ProxyWindow::CreateControls(), dialogs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "proxy: %s\n", e.what());
    return 1;
  }
  qt_dialogs.SetParent(window.get());
  proxy::ProxyLogic& logic = window->logic();

  // A port that cannot be had leaves the proxy without purpose: say which, and end.
  auto fail = [&](const std::string& text) {
    if (options.stats) PrintLine("error=\"" + text + "\"");
    dialogs.MessageBox(text, proxy::kProxyCaption, MsgButtons::kOk, MsgIcon::kCritical, 0);
  };
  const std::string load_error = logic.Load(options.command_port, options.receive_port);
  if (!load_error.empty()) {
    fail(load_error);
    return 1;
  }
  logic.on_fatal = [&](const std::string& text) {
    fail(text);
    QCoreApplication::exit(1);
  };

  window->SetFields(options.fields);
  window->on_closed = [] { QCoreApplication::quit(); };
  apps::CloseOnTerminateSignal(window.get());
  window->show();

  std::unique_ptr<QTimer> stats_timer;
  std::unique_ptr<QSocketNotifier> script;
  std::string pending;
  if (options.stats) {
    auto last_line = std::make_shared<std::string>();
    auto print = [&logic, last_line] {
      std::string line = proxy::ProxyStatsLine(logic);
      if (line != *last_line) PrintLine(*last_line = std::move(line));
    };
    logic.on_changed = print;
    stats_timer = std::make_unique<QTimer>();
    QObject::connect(stats_timer.get(), &QTimer::timeout, print);
    stats_timer->start(1000);
    print();

    script = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    QObject::connect(script.get(), &QSocketNotifier::activated, [&] {
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        script->setEnabled(false);  // end of input: keep running
        return;
      }
      pending.append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending.find('\n')) != std::string::npos;) {
        const std::string line = pending.substr(0, end);
        pending.erase(0, end + 1);
        if (line == "start") {
          window->ClickStart();
        } else if (line == "stop") {
          window->ClickStop();
        } else if (line == "quit") {
          window->close();
          return;
        } else if (!line.empty()) {
          PrintLine("unknown command: " + line);
        }
      }
    });
  }
  if (options.start) window->ClickStart();

  const int rc = app.exec();
  if (window->isVisible()) window->close();  // a fatal end: still tell the source
  return rc;
}
