#pragma once
// Debian's chromium without a window, driven through the DevTools protocol on a pipe
// (--remote-debugging-pipe: JSON messages ended by a zero byte, commands on the browser's
// fd 3, answers and events on its fd 4), as a person's browser that opens a page.
//
// Thread: the thread that uses it.

#include <sys/types.h>

#include <chrono>
#include <filesystem>
#include <optional>
#include <string>

#include <QJsonObject>

#include "video/frame_stamp.h"

namespace e2e {

class HeadlessChromium {
 public:
  // The browser's path, or empty when it is not installed.
  static std::string Find();
  // Starts `browser` with a profile of its own in a temporary directory.
  explicit HeadlessChromium(const std::string& browser);
  ~HeadlessChromium();  // closes the browser and removes its profile
  HeadlessChromium(const HeadlessChromium&) = delete;
  HeadlessChromium& operator=(const HeadlessChromium&) = delete;

  bool running() const { return pid_ > 0; }
  // Opens `url` in a new tab; false when the browser did not do so.
  bool Open(const std::string& url);
  // Runs `expression` in the tab (awaiting a promise) and gives its value, returned by value;
  // nothing on an exception, a closed browser or after `limit`.
  std::optional<QJsonValue> Evaluate(const std::string& expression,
                                     std::chrono::milliseconds limit);

 private:
  std::optional<QJsonObject> Call(const std::string& method, const QJsonObject& params,
                                  std::chrono::milliseconds limit, bool in_tab = false);

  pid_t pid_ = -1;
  int to_browser_ = -1;
  int from_browser_ = -1;
  int next_id_ = 1;
  std::string session_;
  std::string buffer_;
  std::filesystem::path profile_;
};

// What a page shows in its <img id="`image_id`">, copied through a canvas: the test pattern's
// stamp in the picture's top left corner, the browser's wall clock at the copy minus the
// stamp's capture time, and the text of the element `text_id`. Nothing when the picture has
// not come yet or carries no stamp.
struct ShownPicture {
  video::FrameStamp stamp;
  double latency_ms = 0;
  std::string text;
};
std::optional<ShownPicture> GrabShownPicture(HeadlessChromium& browser, const std::string& image_id,
                                             const std::string& text_id);

}  // namespace e2e
