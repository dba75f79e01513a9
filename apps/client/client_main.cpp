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

namespace {

// Tests compare every picture shown with what the sender sent. False when the file cannot be
// written.
bool OpenFrameLog(const std::string& path, client::MainLogic& logic,
                  std::unique_ptr<FILE, int (*)(FILE*)>& frame_log) {
  frame_log.reset(std::fopen(path.c_str(), "w"));
  if (!frame_log) {
    std::fprintf(stderr, "client: cannot write %s\n", path.c_str());
    return false;
  }
  logic.shown().on_shown = [file = frame_log.get()](std::optional<uint32_t> stamp, uint64_t hash) {
    if (stamp)
      std::fprintf(file, "stamp=%u hash=%016llx\n", *stamp, static_cast<unsigned long long>(hash));
    else
      std::fprintf(file, "stamp=- hash=%016llx\n", static_cast<unsigned long long>(hash));
    std::fflush(file);
  };
  return true;
}

// False when the log cannot be written.
bool OpenLatencyLog(const std::string& path, client::MainLogic& logic,
                    std::unique_ptr<client::LatencyLog>& latency_log) {
  auto opened = client::LatencyLog::Open(path);
  if (!opened) {
    std::fprintf(stderr, "client: %s\n", opened.error().message.c_str());
    return false;
  }
  latency_log = std::move(opened).value();
  logic.on_frame_shown = [log = latency_log.get()](const video::BitmapInfoHeader* bmph,
                                                   const void* data, uint32_t size,
                                                   uint32_t received_bytes) {
    log->Write(
        client::FactsOfShownFrame(bmph, data, size, received_bytes, video::WallClockMicros()));
  };
  return true;
}

// --stats: the status and caption as lines on stdout, and commands from stdin acting as the
// menus do.
std::unique_ptr<apps::StdinLines> StartStats(client::MainWindow& window) {
  client::MainWindow* w = &window;
  client::MainLogic* logic = &window.logic();
  auto last_line = std::make_shared<std::string>();
  logic->on_status_changed = [w, logic, last_line] {
    w->ShowStatus(QString::fromStdString(logic->status()));
    std::string line = client::StatsLine(logic->status(), logic->shown());
    if (line != *last_line) PrintLine(*last_line = std::move(line));
  };
  logic->on_caption_changed = [w, logic] {
    w->setWindowTitle(QString::fromStdString(logic->caption()));
    PrintLine(client::CaptionLine(logic->caption()));
  };
  return apps::ReadScript(window, [w](const std::string& line, bool& quit) {
    return client::RunScriptLine(*w, line, quit);
  });
}

}  // namespace

int main(int argc, char** argv) {
  base::Result<client::ClientOptions> parsed =
      client::ParseClientOptions(std::vector<std::string>(argv + 1, argv + argc));
  if (const std::optional<int> rc = apps::CheckCommandLine("client", parsed, client::kClientUsage))
    return *rc;
  client::ClientOptions options = std::move(parsed).value();

  QApplication app(argc, argv);
  apps::ProgramDialogs program_dialogs(options.stats);
  apps::UserDialogs& dialogs = program_dialogs.dialogs();

  const std::unique_ptr<client::MainWindow> window = apps::MakeMainWindow("client", [&] {
    return std::make_unique<client::MainWindow>(client::MainWindow::CreateControls(), dialogs,
                                                options.first_port);
  });
  if (!window) return 1;
  program_dialogs.SetParent(window.get());
  client::MainLogic& logic = window->logic();

  std::unique_ptr<FILE, int (*)(FILE*)> frame_log(nullptr, &std::fclose);
  if (!options.frame_log.empty() && !OpenFrameLog(options.frame_log, logic, frame_log)) return 1;
  std::unique_ptr<client::LatencyLog> latency_log;
  if (!options.latency_log.empty() && !OpenLatencyLog(options.latency_log, logic, latency_log))
    return 1;
  std::unique_ptr<apps::StdinLines> script;
  if (options.stats) script = StartStats(*window);

  apps::CloseOnTerminateSignal(window.get());
  window->show();
  if (options.connect && !window->Connect(*options.connect)) {
    if (options.stats) return 1;  // a script learns at once that the server refused
  }
  return app.exec();
}
