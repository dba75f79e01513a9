// The receiving program: one window Main that asks a sender or a proxy for a stream and shows
// it. Without a display it runs on the offscreen platform.
#include <cstdio>
#include <memory>
#include <string>

#include <QApplication>
#include <QLabel>

#include "client/client_options.h"
#include "client/client_script.h"
#include "client/latency_log.h"
#include "client/main_window.h"
#include "common/close_on_signal.h"
#include "common/program_start.h"
#include "common/stdin_lines.h"
#include "host/control_host.h"
#include "video/frame_stamp.h"

using apps::PrintLine;

int main(int argc, char** argv) {
  client::ClientOptions options;
  const std::string error =
      client::ParseClientOptions(std::vector<std::string>(argv + 1, argv + argc), options);
  if (const std::optional<int> rc =
          apps::CheckCommandLine("client", error, options.help, client::kClientUsage))
    return *rc;

  QApplication app(argc, argv);
  apps::ProgramDialogs program_dialogs(options.stats);
  apps::UserDialogs& dialogs = program_dialogs.dialogs();

  std::unique_ptr<client::MainWindow> window;
  try {
    window = std::make_unique<client::MainWindow>(client::MainWindow::CreateControls(), dialogs,
                                                  options.first_port);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "client: %s\n", e.what());
    return 1;
  }
  program_dialogs.SetParent(window.get());
  client::MainLogic& logic = window->logic();

  // Tests compare every picture shown with what the sender sent.
  std::unique_ptr<FILE, int (*)(FILE*)> frame_log(nullptr, &std::fclose);
  if (!options.frame_log.empty()) {
    frame_log.reset(std::fopen(options.frame_log.c_str(), "w"));
    if (!frame_log) {
      std::fprintf(stderr, "client: cannot write %s\n", options.frame_log.c_str());
      return 1;
    }
    logic.shown().on_shown = [file = frame_log.get()](std::optional<uint32_t> stamp, uint64_t hash) {
      if (stamp)
        std::fprintf(file, "stamp=%u hash=%016llx\n", *stamp, static_cast<unsigned long long>(hash));
      else
        std::fprintf(file, "stamp=- hash=%016llx\n", static_cast<unsigned long long>(hash));
      std::fflush(file);
    };
  }

  std::unique_ptr<client::LatencyLog> latency_log;
  if (!options.latency_log.empty()) {
    std::string log_error;
    latency_log = client::LatencyLog::Open(options.latency_log, &log_error);
    if (!latency_log) {
      std::fprintf(stderr, "client: %s\n", log_error.c_str());
      return 1;
    }
    logic.on_frame_shown = [&latency_log](const video::BitmapInfoHeader* bmph, const void* data,
                                          uint32_t size, uint32_t received_bytes) {
      latency_log->Write(
          client::FactsOfShownFrame(bmph, data, size, received_bytes, video::WallClockMicros()));
    };
  }

  std::unique_ptr<apps::StdinLines> script;
  if (options.stats) {
    auto last_line = std::make_shared<std::string>();
    logic.on_status_changed = [&window, &logic, last_line] {
      window->ShowStatus(QString::fromStdString(logic.status()));
      std::string line = client::StatsLine(logic.status(), logic.shown());
      if (line != *last_line) PrintLine(*last_line = std::move(line));
    };
    logic.on_caption_changed = [&window, &logic] {
      window->setWindowTitle(QString::fromStdString(logic.caption()));
      PrintLine(client::CaptionLine(logic.caption()));
    };
    // Commands from stdin act as the menus do.
    script = std::make_unique<apps::StdinLines>([&window](const std::string& line) {
      bool quit = false;
      const std::string out = client::RunScriptLine(*window, line, quit);
      if (!out.empty()) PrintLine(out);
      if (quit) window->close();
      return !quit;
    });
  }

  apps::CloseOnTerminateSignal(window.get());
  window->show();
  if (options.connect && !window->Connect(*options.connect)) {
    if (options.stats) return 1;  // a script learns at once that the server refused
  }
  return app.exec();
}
