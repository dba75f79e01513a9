#include "common/stdin_lines.h"

#include <unistd.h>

#include <QSocketNotifier>

namespace apps {

StdinLines::StdinLines(std::function<bool(const std::string&)> on_line)
    : on_line_(std::move(on_line)),
      notifier_(std::make_unique<QSocketNotifier>(STDIN_FILENO, QSocketNotifier::Read)) {
  QObject::connect(notifier_.get(), &QSocketNotifier::activated, [this] { Read(); });
}

StdinLines::~StdinLines() = default;

void StdinLines::Read() {
  char buffer[4096];
  const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
  if (n <= 0) {
    notifier_->setEnabled(false);  // end of input: keep running
    return;
  }
  // A chunk may end mid-line: after "start\nst" the callback gets "start", and "st" waits for the
  // next read.
  pending_.append(buffer, static_cast<size_t>(n));
  for (size_t end; (end = pending_.find('\n')) != std::string::npos;) {
    const std::string line = pending_.substr(0, end);
    pending_.erase(0, end + 1);
    if (!on_line_(line)) return;
  }
}

}  // namespace apps
