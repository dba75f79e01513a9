#include "common/close_on_signal.h"

#include <fcntl.h>
#include <unistd.h>

#include <csignal>

#include <QSocketNotifier>
#include <QWidget>

namespace apps {

namespace {

int g_pipe[2] = {-1, -1};

// Only async-signal-safe work here: one byte into the pipe the event loop watches.
void OnSignal(int) {
  const char c = 1;
  [[maybe_unused]] const ssize_t n = write(g_pipe[1], &c, 1);
}

}  // namespace

void CloseOnTerminateSignal(QWidget* window) {
  if (g_pipe[0] >= 0 || pipe2(g_pipe, O_CLOEXEC) != 0) return;
  auto* notifier = new QSocketNotifier(g_pipe[0], QSocketNotifier::Read, window);
  QObject::connect(notifier, &QSocketNotifier::activated, window, [window] {
    char c;
    [[maybe_unused]] const ssize_t n = read(g_pipe[0], &c, 1);
    window->close();
  });
  std::signal(SIGTERM, OnSignal);
  std::signal(SIGINT, OnSignal);
}

}  // namespace apps
