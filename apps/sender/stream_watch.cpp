#include "sender/stream_watch.h"

#include <QTimer>

#include "sender/sender_display.h"

namespace sender {

StreamWatch::StreamWatch(SenderDisplay& display)
    : display_(display), timer_(std::make_unique<QTimer>()) {
  timer_->setInterval(kCheckMs);
  QObject::connect(timer_.get(), &QTimer::timeout, [this] { Check(); });
}

StreamWatch::~StreamWatch() = default;

std::string StreamWatch::SilentText(const std::string& url) {
  return "Netzwerkstrom unterbrochen, wird neu geöffnet: " + url;
}

void StreamWatch::Start(const std::string& url) {
  url_ = url;
  interruptions_ = 0;
  frames_at_check_ = frames_;
  silent_ms_ = 0;
  reported_ = false;
  timer_->start();
}

void StreamWatch::Stop() {
  url_.clear();
  interruptions_ = 0;
  timer_->stop();
}

void StreamWatch::Interrupted(int count) {
  if (watching()) interruptions_ = count;
}

void StreamWatch::Frame() {
  ++frames_;
  reported_ = false;
}

void StreamWatch::Check() {
  if (frames_ != frames_at_check_) {
    frames_at_check_ = frames_;
    silent_ms_ = 0;
    return;
  }
  silent_ms_ += kCheckMs;
  if (silent_ms_ < kSilenceMs || reported_) return;
  reported_ = true;
  display_.SetStatusZeile1(SilentText(url_));
  if (after_report_) after_report_();
}

}  // namespace sender
