// The sender program: captures, compresses and serves frames to every receiver that asks on
// the command port. Without a display it runs on the offscreen platform.
#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include <QApplication>

#include "common/close_on_signal.h"
#include "common/program_start.h"
#include "common/stdin_lines.h"
#include "sender/main_window.h"
#include "sender/sender_options.h"
#include "sender/sender_script.h"

namespace {

// Commands from stdin act as the menus do.
std::unique_ptr<apps::StdinLines> ReadCommands(sender::MainWindow& window) {
  return std::make_unique<apps::StdinLines>([w = &window](const std::string& line) {
    bool quit = false;
    const std::string out = sender::RunScriptLine(w->logic(), line, quit);
    if (!out.empty()) apps::PrintLine(out);
    if (quit) w->close();
    return !quit;
  });
}

}  // namespace

int main(int argc, char** argv) {
  base::Result<sender::SenderOptions> parsed =
      sender::ParseSenderOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> rc = apps::CheckCommandLine("sender", parsed, sender::kSenderUsage))
    return *rc;
  sender::SenderOptions options = std::move(parsed).value();

  QApplication app(argc, argv);
  apps::ProgramDialogs program_dialogs(options.stats);
  apps::UserDialogs& dialogs = program_dialogs.dialogs();

  std::unique_ptr<sender::MainWindow> window;
  try {
    window = std::make_unique<sender::MainWindow>(sender::HostControlFactory(), dialogs);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "sender: %s\n", e.what());
    return 1;
  }
  program_dialogs.SetParent(window.get());
  window->SetStatsOutput(options.stats);
  sender::SenderLogic& logic = window->logic();

  // A port that cannot be had or an option that cannot be carried out: say why, and end.
  auto fail = [&](const std::string& text) {
    dialogs.MessageBox(text, sender::kMainCaption, apps::MsgButtons::kOk, apps::MsgIcon::kCritical,
                       0);
    return 1;
  };
  if (std::string text = logic.Load(options.port); !text.empty()) return fail(text);
  if (std::string text = logic.ApplyOptions(options); !text.empty()) return fail(text);

  std::unique_ptr<apps::StdinLines> script;
  if (options.stats) script = ReadCommands(*window);

  apps::CloseOnTerminateSignal(window.get());
  window->show();
  const int rc = app.exec();
  window.reset();  // the controls end their connections, timers and threads here
  return rc;
}
