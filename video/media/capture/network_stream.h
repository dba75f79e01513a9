#pragma once
// A live network stream as a film that never ends: any input libavformat opens by URL
// (rtsp://, rtmp://, srt://, http://, ...), read with low-delay options, its first video stream
// decoded to packed bitmaps (DibConverter) and each frame handed on when its time stamp says,
// as a film's frames come at the film's rate. A stream that fails, stalls or ends is opened
// again after a pause, for as long as the object lives; each such break of an opened stream
// is counted and told, so that a stream that keeps breaking does not pass for a healthy one.
//
// Thread boundary: a reader thread of its own opens, reads, decodes and waits for each frame's
// moment; the frames reach the creating thread through its event loop (kit::HandOff), only
// the newest when that thread falls behind. Construction, destruction, opens() and the handler
// belong to the creating thread.

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "thread/hand_off.h"
#include "video/bitmap_info_header.h"

struct AVFormatContext;

namespace video {

class NetworkStream {
 public:
  using FrameHandler = std::function<void(const BitmapInfoHeader* frame)>;
  // The stream broke for the `breaks`-th time since it started.
  using BreakHandler = std::function<void(int breaks)>;

  // A name that libavformat opens as a network input: "scheme://..." with a scheme of
  // letters, digits, '+', '-' or '.', and not file://.
  static bool IsUrl(const std::string& name);

  // Starts reading at once. `on_frame` gets each frame on this thread; the frame is valid
  // during the call only; `on_break` (may be empty) hears each break, on this thread too.
  // `clock` gives the frames their times and the reads their time-outs;
  // the reader sleeps until its time points on the steady clock, so another clock must keep to
  // the steady clock's epoch.
  NetworkStream(std::string url, FrameHandler on_frame, BreakHandler on_break = {},
                const base::Clock& clock = base::Clock::Steady());
  // Stops the reader (a blocking read is interrupted) and drops frames not yet handed on.
  ~NetworkStream();
  NetworkStream(const NetworkStream&) = delete;
  NetworkStream& operator=(const NetworkStream&) = delete;

  // Stops the reader without waiting for it; no frame is handed on after this. For a caller
  // inside the handler, which must not destroy the object there.
  void Stop();

  const std::string& url() const { return url_; }
  // How many times the stream has been opened with a video stream found (1 while the first
  // connection lasts).
  int opens() const { return opens_.load(); }
  // How many times an opened stream has ended, failed or stalled (the object was not stopped).
  int breaks() const { return breaks_.load(); }

  // Longest wait for the server when opening, and for data once it flows.
  static constexpr std::chrono::milliseconds kOpenTimeout{5000};
  static constexpr std::chrono::milliseconds kReadTimeout{3000};
  // Pause before opening again after a failure.
  static constexpr std::chrono::milliseconds kReopenPause{500};

 private:
  void Run();  // reader thread
  struct Connection;
  void ReadConnection();                     // reader thread: one open until it fails
  bool Open(Connection& c);                  // reader thread: false when it failed
  void ReadFrames(Connection& c);            // reader thread: until the stream fails or stops
  bool WaitUntil(base::Clock::TimePoint t);  // false when stopped
  void Hand(std::vector<uint8_t>& packed);   // reader thread
  void TakeFrame();                          // creating thread
  static int Interrupt(void* self);          // libavformat's callback, reader thread

  const std::string url_;
  FrameHandler on_frame_;
  BreakHandler on_break_;
  const base::Clock& clock_;
  kit::HandOff hand_off_;  // into the creating thread's event loop

  std::atomic<bool> stop_{false};
  std::atomic<int> opens_{0};
  std::atomic<int> breaks_{0};
  // Reader thread: when the current blocking call gives up.
  std::atomic<int64_t> deadline_ns_{0};

  std::mutex mutex_;
  std::condition_variable wake_;
  std::vector<uint8_t> pending_;  // under mutex_: the newest frame not yet taken
  bool posted_ = false;           // under mutex_: a queued call is on its way
  std::vector<uint8_t> current_;  // creating thread: the frame being handed on

  std::thread reader_;
};

}  // namespace video
