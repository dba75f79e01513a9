#pragma once
// The capture window: what a capture-window service window was to the VideoCapture control.
// It connects one capture driver, shows its preview (scaled to the window when asked), calls
// the frame callback once per preview frame on the owner thread, opens the driver dialogs and
// captures single frames or sequences into film files (AVI, MKV or MP4). The members follow the
// service's window messages (DriverConnect = WM_CAP_DRIVER_CONNECT, and so on).
//
// Frames come from the device's capture thread. Only one preview frame is on its way to the
// owner thread at a time: one that arrives while the previous is still handed on (its frame
// callback is still running) is dropped, and the capture thread never waits for the owner.
// Sequence capture writes every frame, on the capture thread.
//
// Thread: the thread that created it, for every member; the frame callback runs there too,
// from its event loop.

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QPointer>

#include "base/clock.h"
#include "media/capture/capture_compression.h"
#include "media/capture/capture_device.h"
#include "media/capture/frame_thinner.h"
#include "thread/hand_off.h"

class QWidget;

namespace video {

class CaptureRecorder;
class PreviewWidget;

struct CaptureStatus {  // CAPSTATUS, as far as it is used
  int image_width = 0;
  int image_height = 0;
};

struct DriverCaps {  // CAPDRIVERCAPS, as far as it is used
  bool has_dlg_video_format = false;
  bool has_dlg_video_source = false;
  bool has_dlg_video_display = false;
};

struct VideoHdr {  // VIDEOHDR, as far as it is used, with the frame's format beside it
  const uint8_t* data = nullptr;
  uint32_t bytes_used = 0;
  const BitmapInfoHeader* format = nullptr;
};

class CaptureWindow : private FrameSink {
 public:
  using FrameCallback = std::function<void(CaptureWindow* window, const VideoHdr& header)>;
  // The driver stopped by itself (a camera unplugged); called once, on the owner thread.
  using EndedCallback = std::function<void(CaptureWindow* window, const std::string& reason)>;

  // capCreateCaptureWindow: a hidden child of `parent` at the given place; without a parent
  // the window keeps no preview picture, everything else works alike. `clock` paces the
  // preview.
  CaptureWindow(QWidget* parent, int x, int y, int width, int height,
                const base::Clock& clock = base::Clock::Steady());
  ~CaptureWindow() override;
  CaptureWindow(const CaptureWindow&) = delete;
  CaptureWindow& operator=(const CaptureWindow&) = delete;

  // The window handle: nonzero, unique while the window lives.
  std::intptr_t handle() const { return reinterpret_cast<std::intptr_t>(this); }
  QWidget* widget() const;
  // Gives a window made without a parent its preview inside `parent`.
  void SetParent(QWidget* parent);

  bool DriverConnect(int index);
  // Why the last DriverConnect failed, when the driver said ("... is in use by another program").
  const std::string& connect_error() const { return connect_error_; }
  void DriverDisconnect();
  bool connected() const { return device_ != nullptr; }
  void SetCallbackFrame(FrameCallback callback) { callback_ = std::move(callback); }
  void SetCallbackEnded(EndedCallback callback) { ended_callback_ = std::move(callback); }
  // The driver has stopped by itself; the window stays connected but delivers nothing.
  bool ended() const { return ended_; }
  void SetScale(bool on);
  CaptureStatus GetStatus() const;
  void SetPreviewRate(int interval_ms);
  void SetPreview(bool on);
  DriverCaps GetDriverCaps() const;

  // The driver dialogs, modal over `parent`. False when the driver has no such dialog.
  bool DlgVideoFormat(QWidget* parent);
  bool DlgVideoSource(QWidget* parent);
  bool DlgVideoDisplay(QWidget* parent);
  bool DlgVideoCompression(QWidget* parent);
  const CaptureCompression& compression() const { return compression_; }
  void SetCompression(const CaptureCompression& c) { compression_ = c; }

  void FileSetCaptureFile(const std::string& path) { capture_file_ = path; }
  bool SingleFrameOpen();
  bool SingleFrame();  // waits for the device's next frame (at most two seconds)
  void SingleFrameClose();
  // Starts sequence capture into the capture file and returns at once; Stop ends it.
  bool Sequence();
  void Stop();
  bool capturing_sequence() const;

  // WM_CAP_EDIT_COPY: the current preview frame to the clipboard, at its own size. False when
  // there is none yet.
  bool EditCopy();

  void SetGeometry(int x, int y, int width, int height);
  void Show();

 private:
  // FrameSink, on the capture thread.
  bool WantsFrame() override;
  void Deliver(const BitmapInfoHeader& format, const uint8_t* data, uint32_t size) override;
  void Ended(const std::string& reason) override;

  void OnFrameArrived();                    // owner thread
  void OnEnded(const std::string& reason);  // owner thread
  void UpdateStreaming();
  int StreamInterval() const;

  // Microseconds on the clock, as the thinner counts.
  int64_t NowMicros() const { return clock_.NowNs() / 1000; }

  const base::Clock& clock_;
  kit::HandOff hand_off_;
  QPointer<PreviewWidget> widget_;
  std::unique_ptr<CaptureDevice> device_;
  FrameCallback callback_;
  EndedCallback ended_callback_;
  std::string connect_error_;
  bool ended_ = false;
  bool scale_ = false;
  bool preview_ = false;
  int preview_rate_ = 15;
  CaptureCompression compression_;
  std::string capture_file_;
  std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);

  // Shared with the capture thread.
  int running_interval_ = -1;            // the interval the device was started with
  std::atomic<bool> previewing_{false};  // frames go to the owner
  std::atomic<bool> sequence_active_{false};
  std::atomic<bool> grab_pending_{false};
  std::atomic<bool> in_flight_{false};  // a preview frame is on its way or being handled
  std::mutex thinner_mutex_;            // the owner sets the interval
  FrameThinner thinner_;
  std::vector<uint8_t> frame_;     // the frame handed to the owner
  BitmapInfoHeader frame_format_;  // and its format
  // The device's format as this window last set it (connect, format dialog): a frame of
  // another one was taken before the change and is not shown. Owner thread only.
  BitmapInfoHeader format_;
  std::mutex record_mutex_;
  std::unique_ptr<CaptureRecorder> sequence_;  // under record_mutex_
  std::unique_ptr<CaptureRecorder> single_;    // owner thread only
  std::mutex grab_mutex_;
  std::condition_variable grabbed_;
  bool grab_wanted_ = false;   // under grab_mutex_
  std::vector<uint8_t> grab_;  // under grab_mutex_
};

}  // namespace video
