// The receiving program: one window Main that asks a sender or a proxy for a stream and shows
// it. Without a display it runs on the offscreen platform.
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>
#include <QSocketNotifier>

#include "client/client_options.h"
#include "client/client_script.h"
#include "close_on_signal.h"
#include "client/main_window.h"
#include "console_user_dialogs.h"
#include "host/control_host.h"
#include "qt_user_dialogs.h"

namespace {

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  client::ClientOptions options;
  const std::string error =
      client::ParseClientOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (!error.empty()) {
    std::fprintf(stderr, "client: %s\n\n%s", error.c_str(), client::kClientUsage);
    return 2;
  }
  if (options.help) {
    std::fputs(client::kClientUsage, stdout);
    return 0;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);

  QApplication app(argc, argv);
  QtUserDialogs qt_dialogs;
  ConsoleUserDialogs console_dialogs;
  UserDialogs& dialogs = options.stats ? static_cast<UserDialogs&>(console_dialogs) : qt_dialogs;

  std::unique_ptr<client::MainWindow> window;
  try {
    window = std::make_unique<client::MainWindow>(client::MainWindow::CreateControls(), dialogs,
                                                  options.first_port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "client: %s\n", e.what());
    return 1;
  }
  qt_dialogs.SetParent(window.get());
  client::MainLogic& logic = window->logic();

  std::unique_ptr<QSocketNotifier> script;
  if (options.stats) {
    auto last_line = std::make_shared<std::string>();
    logic.on_status_changed = [&window, &logic, last_line] {
      window->statuszeile()->setText(QString::fromStdString(logic.status()));
      std::string line = client::StatsLine(logic.status(), logic.shown());
      if (line != *last_line) PrintLine(*last_line = std::move(line));
    };
    logic.on_caption_changed = [&window, &logic] {
      window->setWindowTitle(QString::fromStdString(logic.caption()));
      PrintLine(client::CaptionLine(logic.caption()));
    };
    // Commands from stdin act as the menus do.
    script = std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read);
    auto pending = std::make_shared<std::string>();
    QObject::connect(script.get(), &QSocketNotifier::activated, [&, pending] {
      char buffer[4096];
      const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
      if (n <= 0) {
        script->setEnabled(false);  // end of input: keep running
        return;
      }
      pending->append(buffer, static_cast<size_t>(n));
      for (size_t end; (end = pending->find('\n')) != std::string::npos;) {
        const std::string line = pending->substr(0, end);
        pending->erase(0, end + 1);
        bool quit = false;
        const std::string out = client::RunScriptLine(*window, line, quit);
        if (!out.empty()) PrintLine(out);
        if (quit) {
          window->close();
          return;
        }
      }
    });
  }

  apps::CloseOnTerminateSignal(window.get());
  window->show();
  if (options.connect && !window->Connect(*options.connect)) {
    if (options.stats) return 1;  // a script learns at once that the server refused
  }
  return app.exec();
}
