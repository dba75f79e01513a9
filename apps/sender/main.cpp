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

int main(int argc, char** argv) {
  base::Result<sender::SenderOptions> parsed =
      sender::ParseSenderOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> rc = apps::CheckCommandLine("sender", parsed, sender::kSenderUsage))
    return *rc;
  sender::SenderOptions options = std::move(parsed).value();

  QApplication app(argc, argv);
  apps::ProgramDialogs program_dialogs(options.stats);
  apps::UserDialogs& dialogs = program_dialogs.dialogs();

  std::unique_ptr<sender::MainWindow> window = apps::MakeMainWindow("sender", [&] {
    return std::make_unique<sender::MainWindow>(sender::HostControlFactory(), dialogs);
  });
  if (!window) return 1;
  program_dialogs.SetParent(window.get());
  window->SetStatsOutput(options.stats);
  sender::SenderLogic& logic = window->logic();

  // A port that cannot be had or an option that cannot be carried out: say why, and end.
  auto fail = [&](const std::string& text) {
    dialogs.MessageBox(text, sender::kMainCaption, apps::MsgButtons::kOk, apps::MsgIcon::kCritical,
                       0);
    return 1;
  };
  if (const auto loaded = logic.Load(options.port); !loaded) return fail(loaded.error().message);
  if (const auto applied = logic.ApplyOptions(options); !applied)
    return fail(applied.error().message);

  std::unique_ptr<apps::StdinLines> script;
  if (options.stats) {
    // Commands from stdin act as the menus do.
    script = apps::ReadScript(*window, [&logic](const std::string& line, bool& quit) {
      return sender::RunScriptLine(logic, line, quit);
    });
  }

  apps::CloseOnTerminateSignal(window.get());
  window->show();
  const int rc = app.exec();
  window.reset();  // the controls end their connections, timers and threads here
  return rc;
}
