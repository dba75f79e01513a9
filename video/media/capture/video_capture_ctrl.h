#pragma once
// CVideoCaptureCtrl: the VideoCapture control. Connects a capture driver through a capture
// window, shows its preview inside itself and raises every preview frame as OnFrame; opens
// the driver dialogs; captures a frame or a sequence into an AVI file; plays the video stream
// of a film file (FilmPlayback), drawing its frames and raising them at the film's frame rate;
// plays a network stream named by URL the same way, each frame at its time stamp
// (NetworkStream).
//
// Thread: the thread that created it, for every member; device frames and playback ticks
// reach it through that thread's event loop.

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QPointer>

#include "frame/video_control.h"
#include "video/bitmap_info_header.h"
#include "video/video_capture.h"

namespace kit {
class WindowTimer;
}

namespace video {

class CaptureWindow;
class FilmPlayback;
class NetworkStream;
class CaptureCtrlWindow;
struct VideoHdr;

class CVideoCaptureCtrl
    : public VideoControl<CVideoCaptureCtrl, _DVideoCapture, _DVideoCaptureEvents> {
 public:
  static constexpr bool kVisible = true;
  static constexpr int kToolboxBitmap = kBitmapVideoCapture;
  // Size of a new capture window, before it takes the image size.
  static constexpr int kCaptureWindowWidth = 360;
  static constexpr int kCaptureWindowHeight = 270;

  // The properties, with their defaults; DeviceNr, AutoSize, Stretch and PreviewRate are saved.
  struct Props {
    std::string compression;
    int32_t colors = 0;
    int16_t device_nr = 0;
    bool auto_size = true;
    bool stretch = false;
    int32_t preview_rate = 1;
    bool capture = false;
  };

  static const com::MemberTable<CVideoCaptureCtrl>& Members();
  static const com::EventTable<_DVideoCaptureEvents>& EventsTable();

  CVideoCaptureCtrl();
  ~CVideoCaptureCtrl() override;

  void ResetDefaults();
  QWidget* Activate(QWidget* parent) override;
  void AmbientPropertyChanged() override;

  std::string Compression() override { return props_.compression; }
  int32_t Colors() override { return props_.colors; }
  int16_t DeviceNr() override { return props_.device_nr; }
  void SetDeviceNr(int16_t value) override;
  bool AutoSize() override { return props_.auto_size; }
  void SetAutoSize(bool value) override;
  bool Stretch() override { return props_.stretch; }
  void SetStretch(bool value) override;
  int32_t PreviewRate() override { return props_.preview_rate; }
  void SetPreviewRate(int32_t value) override;
  bool Capture() override { return props_.capture; }
  void SetCapture(bool value) override;
  int32_t CaptureWidth() override;
  int32_t CaptureHeight() override;
  bool DlgFormatQuery() override;
  bool DlgSourceQuery() override;
  bool DlgDisplayQuery() override;
  void DlgFormat() override;
  void DlgSource() override;
  void DlgCompression() override;
  void DlgDisplay() override;
  void PlayAvi(const std::string& filename) override;
  void CaptureSingleFrame(const std::string& filename) override;
  void CaptureSequenceStart(const std::string& filename) override;
  void CaptureSequenceStop() override;
  void StopAvi() override;
  void PlayAviLoop(const std::string& filename) override;
  std::string DeviceName(int16_t nr) override;
  com::Color BackColor() override { return StockBackColor(); }
  void SetBackColor(com::Color value) override;
  std::intptr_t hWnd() override;

  // The playback tick's period in milliseconds, 0 when not playing.
  int playback_interval_ms() const;
  // WM_CAP_EDIT_COPY (kCaptureEditCopyEvent on the control's window): the current frame of the
  // device or the film to the clipboard at its own size; false when there is none.
  bool EditCopy();

 private:
  enum class Playback { kNone, kOnce, kLoop, kStream };

  void ApplyCapture();  // switches capture to the value of Capture
  void OnCaptureFrame(const VideoHdr& header);
  void OnCaptureEnded(std::string reason);  // the device stopped by itself
  void OnPlaybackTick();
  void OnStreamFrame(const BitmapInfoHeader* frame);
  // Draws a played frame and raises it; false when a handler started another playback.
  bool PlayFrame(const BitmapInfoHeader* frame);
  bool StartPlayback(const std::string& filename);
  int ControlWidth() const;
  int ControlHeight() const;
  void SetControlSize(int width, int height);
  // Places the capture window at (0, 0): the control's size with Stretch, else the image's.
  void PlaceCaptureWindow(bool stretch);
  CaptureWindow& RequireCaptureWindow();  // error 1101 without one
  // Runs a driver dialog of `window`. Its event loop runs handlers that may switch capture
  // off; the window then lives on until the dialog has closed. False when it went meanwhile.
  bool RunDriverDialog(CaptureWindow& window, const std::function<void()>& dialog);

  friend struct com::PropsAccess;
  Props props_;

  // Internal state.
  std::unique_ptr<CaptureWindow> capture_window_;
  int dialogs_open_ = 0;
  std::vector<std::unique_ptr<CaptureWindow>> retired_windows_;  // switched off in a dialog
  bool applied_capture_ = false;
  int last_width_ = -1;
  int last_height_ = -1;
  bool busy_ = false;
  Playback playback_ = Playback::kNone;
  std::shared_ptr<FilmPlayback> film_;  // shared with a tick whose OnFrame is running
  std::unique_ptr<NetworkStream> stream_;
  bool in_stream_frame_ = false;  // the stream's handler runs: it must not go there
  uint64_t playback_run_ = 0;     // counts playbacks, so a tick knows whether its film is still on
  std::unique_ptr<kit::WindowTimer> timer_;
  QPointer<CaptureCtrlWindow> window_;
  bool activated_ = false;
};

}  // namespace video
