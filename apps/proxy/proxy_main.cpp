// The relay program: one window that receives a stream from a sender or another proxy and
// passes it on to its own receivers. Without a display it runs on the offscreen platform.
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QTimer>

#include "common/close_on_signal.h"
#include "common/program_start.h"
#include "common/stdin_lines.h"
#include "proxy/proxy_options.h"
#include "proxy/proxy_window.h"

using apps::PrintLine;

namespace {

// What --stats runs while the program does: the figures once a second and on every change,
// and the commands read from stdin.
struct StatsOutput {
  std::unique_ptr<QTimer> timer;
  std::unique_ptr<apps::StdinLines> script;
};

StatsOutput StartStats(proxy::ProxyWindow& window) {
  proxy::ProxyLogic* logic = &window.logic();
  StatsOutput out;
  auto last_line = std::make_shared<std::string>();
  auto print = [logic, last_line] {
    std::string line = proxy::ProxyStatsLine(*logic);
    if (line != *last_line) PrintLine(*last_line = std::move(line));
  };
  logic->on_changed = print;
  out.timer = std::make_unique<QTimer>();
  QObject::connect(out.timer.get(), &QTimer::timeout, print);
  out.timer->start(1000);
  print();

  out.script =
      apps::ReadScript(window, [w = &window](const std::string& line, bool& quit) -> std::string {
        if (line == "start") {
          w->ClickStart();
        } else if (line == "stop") {
          w->ClickStop();
        } else if (line == "quit") {
          quit = true;
        } else if (!line.empty()) {
          return "unknown command: " + line;
        }
        return {};
      });
  return out;
}

// --http and --publish: the browser view, which may fail to listen, and the publisher, which
// reports on stderr (and stdout with --stats) as it goes.
base::Result<void> StartOutlets(proxy::ProxyWindow& window, const proxy::ProxyOptions& options) {
  if (options.http_port) {
    if (base::Result<void> opened = window.OpenHttpView(uint16_t(options.http_port)); !opened)
      return opened;
  }
  if (!options.publish.empty()) {
    window.Publish(options.publish).on_report = [stats = options.stats](const std::string& text) {
      std::fprintf(stderr, "proxy: %s\n", text.c_str());
      if (stats) PrintLine("publish=\"" + text + "\"");
    };
  }
  return {};
}

}  // namespace

int main(int argc, char** argv) {
  base::Result<proxy::ProxyOptions> parsed =
      proxy::ParseProxyOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> rc = apps::CheckCommandLine("proxy", parsed, proxy::kProxyUsage))
    return *rc;
  proxy::ProxyOptions options = std::move(parsed).value();

  QApplication app(argc, argv);
  apps::ProgramDialogs program_dialogs(options.stats);
  apps::UserDialogs& dialogs = program_dialogs.dialogs();

  const std::unique_ptr<proxy::ProxyWindow> window = apps::MakeMainWindow("proxy", [&] {
    return std::make_unique<proxy::ProxyWindow>(proxy::ProxyWindow::CreateControls(), dialogs);
  });
  if (!window) return 1;
  program_dialogs.SetParent(window.get());
  proxy::ProxyLogic& logic = window->logic();

  // A port that cannot be had leaves the proxy without purpose: say which, and end.
  auto fail = [&](const std::string& text) {
    if (options.stats) PrintLine("error=\"" + text + "\"");
    dialogs.MessageBox(text, proxy::kProxyCaption, apps::MsgButtons::kOk, apps::MsgIcon::kCritical,
                       0);
  };
  if (const auto loaded = logic.Load(options.command_port, options.receive_port); !loaded) {
    fail(loaded.error().message);
    return 1;
  }
  logic.on_fatal = [&](const std::string& text) {
    fail(text);
    QCoreApplication::exit(1);
  };

  if (const base::Result<void> started = StartOutlets(*window, options); !started) {
    fail(started.error().message);
    return 1;
  }

  window->SetFields(options.fields);
  window->on_closed = [] { QCoreApplication::quit(); };
  apps::CloseOnTerminateSignal(window.get());
  window->show();

  StatsOutput stats;
  if (options.stats) stats = StartStats(*window);
  if (options.start) window->ClickStart();

  const int rc = app.exec();
  if (window->isVisible()) window->close();  // a fatal end: still tell the source
  return rc;
}
