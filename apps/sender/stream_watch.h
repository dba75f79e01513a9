#pragma once
// The watch over a network stream the capture control plays: the control opens a stream that
// drops again by itself, and says nothing meanwhile, so the sender counts the frames and,
// when none came for kSilenceMs, says in StatusZeile1 that the stream is being reopened. The
// next frame's rate replaces the text. It also keeps how often the control said the stream
// broke, for the rate's line.
//
// Thread: the user-interface thread (its timer runs there).

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

class QTimer;

namespace sender {

class SenderDisplay;

class StreamWatch {
 public:
  static constexpr int kSilenceMs = 2000;
  static constexpr int kCheckMs = 500;

  explicit StreamWatch(SenderDisplay& display);
  ~StreamWatch();
  StreamWatch(const StreamWatch&) = delete;
  StreamWatch& operator=(const StreamWatch&) = delete;

  void Start(const std::string& url);  // a stream from `url` plays now
  void Stop();                         // another source, or none
  void Frame();                        // the capture control raised a frame
  void Interrupted(int count);         // the capture control said the stream broke
  // The breaks of the stream now watched (0 when none is).
  int interruptions() const { return interruptions_; }
  bool watching() const { return !url_.empty(); }
  // The text StatusZeile1 shows while the stream is silent.
  static std::string SilentText(const std::string& url);
  // Runs after the report, as the pipeline's hook runs after each frame: no frame comes to
  // show the status lines meanwhile.
  void SetAfterReport(std::function<void()> hook) { after_report_ = std::move(hook); }

 private:
  void Check();

  SenderDisplay& display_;
  std::unique_ptr<QTimer> timer_;
  std::function<void()> after_report_;
  std::string url_;
  uint64_t frames_ = 0;
  uint64_t frames_at_check_ = 0;
  int silent_ms_ = 0;
  int interruptions_ = 0;
  bool reported_ = false;
};

}  // namespace sender
