#include "media/core/ffmpeg_log.h"

#include <cctype>
#include <cstdarg>
#include <cstdio>

extern "C" {
#include <libavutil/log.h>
}

namespace video {

namespace {

FfmpegLog& Filter() {
  static FfmpegLog* filter = new FfmpegLog();  // outlives every thread that may still log
  return *filter;
}

std::mutex& SinkMutex() {
  static std::mutex* m = new std::mutex();
  return *m;
}

std::function<void(const std::string&)>& Sink() {
  static auto* sink = new std::function<void(const std::string&)>();
  return *sink;
}

// The text of a warning without its context and its numbers.
std::string Key(std::string_view line) {
  if (!line.empty() && line.front() == '[') {
    const size_t close = line.find("] ");
    if (close != std::string_view::npos) line.remove_prefix(close + 2);
  }
  std::string key;
  bool in_number = false;
  for (char c : line) {
    const bool digit = std::isdigit(static_cast<unsigned char>(c)) != 0;
    if (digit && !in_number) key += '#';
    if (!digit) key += c;
    in_number = digit;
  }
  return key;
}

void Callback(void* context, int level, const char* format, va_list args) {
  if (level > av_log_get_level()) return;
  char line[1024];
  static thread_local int print_prefix = 1;
  av_log_format_line2(context, level, format, args, line, sizeof line, &print_prefix);
  if (!Filter().Admit(level, line)) return;
  std::lock_guard<std::mutex> lock(SinkMutex());
  if (Sink())
    Sink()(line);
  else
    std::fputs(line, stderr);
}

}  // namespace

void FfmpegLog::Install() {
  static std::once_flag once;
  std::call_once(once, [] { av_log_set_callback(Callback); });
}

void FfmpegLog::SetSink(std::function<void(const std::string& line)> sink) {
  std::lock_guard<std::mutex> lock(SinkMutex());
  Sink() = std::move(sink);
}

bool FfmpegLog::Admit(int level, std::string_view line) {
  if (level <= AV_LOG_ERROR) return true;
  std::lock_guard<std::mutex> lock(mutex_);
  if (seen_.size() >= kRemembered) return false;
  return seen_.insert(Key(line)).second;
}

}  // namespace video
