#pragma once
// The relayed stream handed to a media server through libavformat: srt:// as MPEG-TS,
// rtmp:// as FLV, rtsp:// as RTSP. H.264 frames go out as they came, without being
// decompressed; frames of other codecs are compressed again as H.264 (FrameRecoder, on the
// GUI thread, with the kit's low-delay H.264 settings). Connecting and sending block, so they run
// on a thread of the publisher's own; the GUI thread hands it each frame through a short queue,
// which drops frames up to the next key frame when the server is slower than the stream, so the
// relay never waits. A server that cannot be reached or goes away is tried again after 1, 2, 4 ...
// 30 s; so is one that does not answer within PublishDeadline::kHandshake or takes no frame
// within PublishDeadline::kWriteStall.
//
// Thread boundary: the constructor, the destructor and OnFrame on the GUI thread; Run on the
// publisher's thread; the queue, the state and the stop flag under mutex_. on_report is
// called on the GUI thread.

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <QObject>

#include "base/clock.h"
#include "base/result.h"
#include "proxy/frame_recoder.h"
#include "proxy/stream_publisher_deadline.h"

struct AVFormatContext;

namespace proxy {

class StreamPublisher {
 public:
  // Starts publishing to `url`; nothing is sent before the first H.264 key frame.
  // `make_codec` gives the Codec controls for streams of other codecs. `clock` times the
  // frames and the deadlines for the server.
  StreamPublisher(std::string url, FrameRecoder::CodecFactory make_codec,
                  const base::Clock& clock = base::Clock::Steady());
  ~StreamPublisher();  // ends the connection and the thread
  StreamPublisher(const StreamPublisher&) = delete;
  StreamPublisher& operator=(const StreamPublisher&) = delete;

  // A relayed frame (ProxyLogic::on_relayed).
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size);

  // The container for a URL's scheme ("mpegts", "flv", "rtsp"), or empty for any other.
  static std::string FormatOf(const std::string& url);
  // Whether an H.264 access unit (Annex B) holds an IDR picture.
  static bool IsKeyFrame(const uint8_t* data, size_t size);

  // What the publisher is doing, in the words of the status line: "Veröffentlicht: <url>",
  // "Veröffentlichung unterbrochen (<why>), neuer Versuch in 4 s", where <why> is
  // libavformat's error or PublishDeadline::Reason.
  std::function<void(const std::string& text)> on_report;

  static constexpr size_t kQueueFrames = 50;
  // Frames of other codecs become H.264 at this quality, with a key frame every 50 frames
  // (2 s at 25 frames/s): where a viewer who joins late can start.
  static constexpr int16_t kQuality = 7500;
  static constexpr int16_t kKeyFrame = 50;
  // Bytes a TCP connection (RTMP) may hold unsent: a few seconds of the stream, and room for
  // 20 Mbit/s over 100 ms.
  static constexpr int kSendBuffer = 128 * 1024;

 private:
  struct Frame {
    std::vector<uint8_t> bytes;
    int64_t time_us = 0;  // steady clock, when it was relayed
    int width = 0;
    int height = 0;
    bool key = false;
  };

  void Run();
  // Sends from the first key frame on until the server fails (its failure) or the publisher
  // stops (success).
  base::Result<void> PublishOnce();
  // The output to the URL with its header written, for a stream that starts with `first`.
  base::Result<AVFormatContext*> OpenOutput(const Frame& first);
  static void CloseOutput(AVFormatContext* out);
  bool Pop(Frame& frame);
  void Report(const std::string& text);
  static int Interrupt(void* self);

  // The failure of a libavformat call that returned `rc`: the deadline's reason when it ran out.
  base::Error Failure(int rc) const;

  std::string url_;
  const base::Clock& clock_;
  PublishDeadline deadline_;  // the publisher's thread
  QObject context_;           // on_report's thread
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<Frame> queue_;
  bool stopping_ = false;
  FrameRecoder h264_;  // GUI thread
  std::thread thread_;
};

}  // namespace proxy
