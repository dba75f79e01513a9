#pragma once
// FFmpeg's log lines on standard error, each warning once: a film or a stream repeats the
// same complaint with every frame ("deprecated pixel format used, ..."), and a host's error
// output is no place for thousands of copies. Errors always pass; what FFmpeg's log level
// holds back stays back.
//
//   video::FfmpegLog::Install();   // once per process is enough; later calls do nothing
//
// Thread: any; FFmpeg logs from its own threads too, so the filter is guarded.

#include <functional>
#include <mutex>
#include <set>
#include <string>
#include <string_view>

namespace video {

class FfmpegLog {
 public:
  // Routes FFmpeg's log through the filter of the process.
  static void Install();
  // Where admitted lines go (stderr when empty); for tests.
  static void SetSink(std::function<void(const std::string& line)> sink);

  // True when `line` at FFmpeg's log `level` is to be printed: every error, each warning
  // the first time. Warnings count as the same when they differ only in the context that
  // logged them ("[swscaler @ 0x...]") or in numbers.
  bool Admit(int level, std::string_view line);

 private:
  static constexpr size_t kRemembered = 1000;  // beyond, new warnings are not printed

  std::mutex mutex_;
  std::set<std::string> seen_;
};

}  // namespace video
