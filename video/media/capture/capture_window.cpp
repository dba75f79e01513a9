#include "media/capture/capture_window.h"

#include <algorithm>
#include <chrono>

#include <QClipboard>
#include <QGuiApplication>
#include <QWidget>

#include "media/capture/capture_dialogs.h"
#include "media/capture/capture_recorder.h"
#include "media/capture/capture_service.h"
#include "media/capture/preview_widget.h"
#include "media/show/dib_draw.h"

namespace video {

namespace {

constexpr auto kGrabTimeout = std::chrono::seconds(2);
constexpr int kLongGrabIntervalMs = 1000;  // half the time-out

}  // namespace

CaptureWindow::CaptureWindow(QWidget* parent, int x, int y, int width, int height,
                             const base::Clock& clock)
    : clock_(clock) {
  if (parent) {
    widget_ = new PreviewWidget(parent);
    widget_->setGeometry(x, y, width, height);
    widget_->hide();
  }
}

CaptureWindow::~CaptureWindow() {
  *alive_ = false;
  DriverDisconnect();
  hand_off_.Close();
  delete widget_.data();
}

QWidget* CaptureWindow::widget() const {
  return widget_.data();
}

void CaptureWindow::SetParent(QWidget* parent) {
  if (widget_ || !parent) return;
  widget_ = new PreviewWidget(parent);
  widget_->SetScale(scale_);
  widget_->hide();
}

bool CaptureWindow::DriverConnect(int index) {
  DriverDisconnect();
  connect_error_.clear();
  ended_ = false;
  device_ = CaptureService::Connect(index, &connect_error_);
  if (device_) format_ = device_->Format();
  return device_ != nullptr;
}

void CaptureWindow::DriverDisconnect() {
  if (!device_) return;
  Stop();
  SingleFrameClose();
  device_->Stop();  // joins the capture thread: no frame after this
  device_.reset();
  previewing_ = false;
}

void CaptureWindow::SetScale(bool on) {
  scale_ = on;
  if (widget_) widget_->SetScale(on);
}

CaptureStatus CaptureWindow::GetStatus() const {
  if (!device_) return {};
  const BitmapInfoHeader h = device_->Format();
  return {h.biWidth, h.biHeight < 0 ? -h.biHeight : h.biHeight};
}

void CaptureWindow::SetPreviewRate(int interval_ms) {
  preview_rate_ = interval_ms;
  UpdateStreaming();
}

void CaptureWindow::SetPreview(bool on) {
  preview_ = on;
  UpdateStreaming();
}

DriverCaps CaptureWindow::GetDriverCaps() const {
  if (!device_) return {};
  return {true, !device_->Settings().empty(), !device_->Facts().empty()};
}

bool CaptureWindow::DlgVideoFormat(QWidget* parent) {
  if (!device_) return false;
  CaptureDialogs::Format(parent, *device_);
  format_ = device_->Format();
  return true;
}

bool CaptureWindow::DlgVideoSource(QWidget* parent) {
  if (!device_ || !GetDriverCaps().has_dlg_video_source) return false;
  CaptureDialogs::Source(parent, *device_);
  return true;
}

bool CaptureWindow::DlgVideoDisplay(QWidget* parent) {
  if (!device_ || !GetDriverCaps().has_dlg_video_display) return false;
  CaptureDialogs::Display(parent, *device_);
  return true;
}

bool CaptureWindow::DlgVideoCompression(QWidget* parent) {
  if (!device_) return false;
  const BitmapInfoHeader format = device_->Format();
  CaptureDialogs::Compression(parent, compression_, &format);
  return true;
}

int CaptureWindow::StreamInterval() const {
  return preview_ && preview_rate_ > 0 ? preview_rate_ : 0;
}

void CaptureWindow::UpdateStreaming() {
  if (!device_ || ended_) return;  // a driver that ended would only end again
  const bool recording = sequence_active_;
  const bool grabbing = grab_pending_;
  const bool preview = preview_ && preview_rate_ > 0;
  previewing_ = preview;
  {
    std::lock_guard lock(thinner_mutex_);
    thinner_.SetInterval(preview ? preview_rate_ : 0);
  }
  const bool need = preview || recording || grabbing;
  if (!need) {
    device_->Stop();
    return;
  }
  // The device paces itself by the interval; a change restarts it. A single frame must come
  // within the grab's time-out: for a preview interval near that long the device runs at its
  // own pace while it grabs (the thinner keeps the preview's pace).
  const int stream_interval = StreamInterval();
  const int interval =
      grabbing && !recording && stream_interval >= kLongGrabIntervalMs ? 0 : stream_interval;
  if (!device_->running() || interval != running_interval_) {
    device_->Start(this, interval);
    running_interval_ = interval;
  }
}

bool CaptureWindow::WantsFrame() {
  if (grab_pending_ || sequence_active_) return true;
  if (!previewing_ || in_flight_.load(std::memory_order_acquire)) return false;
  std::lock_guard lock(thinner_mutex_);
  return thinner_.Due(NowMicros());
}

void CaptureWindow::Deliver(const BitmapInfoHeader& format, const uint8_t* data, uint32_t size) {
  if (sequence_active_) {
    std::lock_guard lock(record_mutex_);
    if (sequence_) sequence_->Write(data, size);
  }
  if (grab_pending_) {
    {
      std::lock_guard lock(grab_mutex_);
      if (grab_wanted_) {
        grab_.assign(data, data + size);
        grab_wanted_ = false;
        grab_pending_ = false;
      }
    }
    grabbed_.notify_all();
  }
  if (!previewing_ || in_flight_.load(std::memory_order_acquire)) return;
  {
    std::lock_guard lock(thinner_mutex_);
    const int64_t now = NowMicros();
    if (!thinner_.Due(now)) return;
    thinner_.Taken(now);
  }
  frame_.assign(data, data + size);
  frame_format_ = format;
  in_flight_.store(true, std::memory_order_release);
  hand_off_.Post([this] { OnFrameArrived(); });
}

void CaptureWindow::Ended(const std::string& reason) {
  hand_off_.Post([this, reason] { OnEnded(reason); });
}

void CaptureWindow::OnEnded(const std::string& reason) {
  if (ended_ || !device_) return;
  ended_ = true;
  previewing_ = false;
  grabbed_.notify_all();
  // The callback may close this window: it runs from copies.
  const EndedCallback callback = ended_callback_;
  const std::string why = reason;
  if (callback) callback(this, why);
}

void CaptureWindow::OnFrameArrived() {
  const auto alive = alive_;
  // The frame is held here while it is handed on: the callback may close this window, and the
  // pixels must outlive it until every handler has seen them.
  std::vector<uint8_t> frame;
  frame.swap(frame_);
  const BitmapInfoHeader format = frame_format_;
  // A frame of a format the device no longer has (it changed while the frame travelled), or
  // one that comes after the preview went off, is not shown.
  const bool current = device_ && previewing_ && format.biWidth == format_.biWidth &&
                       format.biHeight == format_.biHeight && frame.size() == format_.biSizeImage;
  if (current) {
    if (widget_ && widget_->isVisible()) widget_->SetFrame(DibDraw::ToImage(&format, frame.data()));
    if (callback_) callback_(this, VideoHdr{frame.data(), uint32_t(frame.size()), &format});
  }
  if (!*alive) return;
  frame_.swap(frame);  // the buffer serves the next frame
  in_flight_.store(false, std::memory_order_release);
}

bool CaptureWindow::EditCopy() {
  if (!widget_ || widget_->image().isNull()) return false;
  QGuiApplication::clipboard()->setImage(widget_->image());
  return true;
}

bool CaptureWindow::SingleFrameOpen() {
  if (!device_ || capture_file_.empty()) return false;
  single_ = CaptureRecorder::Create(capture_file_, device_->Format(), compression_,
                                    device_->FramePeriodMs());
  return single_ != nullptr;
}

bool CaptureWindow::SingleFrame() {
  if (!device_ || !single_) return false;
  {
    std::lock_guard lock(grab_mutex_);
    grab_wanted_ = true;
    grab_.clear();
  }
  grab_pending_ = true;
  UpdateStreaming();
  std::vector<uint8_t> frame;
  {
    std::unique_lock lock(grab_mutex_);
    grabbed_.wait_for(lock, kGrabTimeout, [this] { return !grab_wanted_; });
    grab_wanted_ = false;
    grab_pending_ = false;
    frame.swap(grab_);
  }
  UpdateStreaming();
  return !frame.empty() && single_->Write(frame.data(), uint32_t(frame.size()));
}

void CaptureWindow::SingleFrameClose() {
  if (!single_) return;
  single_->Close();
  single_.reset();
}

bool CaptureWindow::Sequence() {
  if (!device_ || capture_file_.empty()) return false;
  Stop();
  // The device runs first, so the file's frame period is the pace it runs at.
  sequence_active_ = true;
  UpdateStreaming();
  auto recorder = CaptureRecorder::Create(capture_file_, device_->Format(), compression_,
                                          device_->FramePeriodMs());
  if (!recorder) {
    sequence_active_ = false;
    UpdateStreaming();
    return false;
  }
  std::lock_guard lock(record_mutex_);
  sequence_ = std::move(recorder);
  return true;
}

void CaptureWindow::Stop() {
  std::unique_ptr<CaptureRecorder> done;
  {
    std::lock_guard lock(record_mutex_);
    done = std::move(sequence_);
    sequence_active_ = false;
  }
  if (done) {
    done->Close();
    UpdateStreaming();
  }
}

bool CaptureWindow::capturing_sequence() const {
  return sequence_active_;
}

void CaptureWindow::SetGeometry(int x, int y, int width, int height) {
  if (widget_) widget_->setGeometry(x, y, width, height);
}

void CaptureWindow::Show() {
  if (widget_) widget_->show();
}

}  // namespace video
