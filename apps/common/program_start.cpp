#include "common/program_start.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <QString>
#include <QWidget>
#include <QtGlobal>

namespace apps {
namespace {

QtMessageHandler previous_handler = nullptr;

// The offscreen platform has no window manager to pass size hints to and says so each time a
// window's minimum size changes (with every status line that wraps anew): dropped, the rest
// goes on as before.
void WithoutSizeHintNotes(QtMsgType type, const QMessageLogContext& context, const QString& text) {
  if (type == QtWarningMsg &&
      text == QLatin1String("This plugin does not support propagateSizeHints()"))
    return;
  if (previous_handler) {
    previous_handler(type, context, text);
  } else {
    std::fprintf(stderr, "%s\n", qPrintable(qFormatLogMessage(type, context, text)));
  }
}

}  // namespace

std::optional<int> CheckCommandLine(const char* program, const std::string& error, bool help,
                                    const char* usage) {
  if (!error.empty()) {
    std::fprintf(stderr, "%s: %s\n\n%s", program, error.c_str(), usage);
    return 2;
  }
  if (help) {
    std::fputs(usage, stdout);
    return 0;
  }
  if (!std::getenv("DISPLAY") && !std::getenv("WAYLAND_DISPLAY"))
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
  const char* platform = std::getenv("QT_QPA_PLATFORM");
  if (platform && std::strcmp(platform, "offscreen") == 0)
    previous_handler = qInstallMessageHandler(WithoutSizeHintNotes);
  return std::nullopt;
}

void PrintLine(const std::string& line) {
  std::fputs(line.c_str(), stdout);
  std::fputc('\n', stdout);
  std::fflush(stdout);
}

std::unique_ptr<StdinLines> ReadScript(QWidget& window, ScriptLineRunner run) {
  return std::make_unique<StdinLines>([w = &window, run = std::move(run)](const std::string& line) {
    bool quit = false;
    const std::string out = run(line, quit);
    if (!out.empty()) PrintLine(out);
    if (quit) w->close();
    return !quit;
  });
}

}  // namespace apps
