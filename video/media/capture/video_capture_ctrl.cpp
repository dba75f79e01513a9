#include "media/capture/video_capture_ctrl.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

#include <QClipboard>
#include <QCoreApplication>
#include <QGuiApplication>
#include <QMetaObject>
#include <QWidget>

#include "com/event_table.h"
#include "frame/frame_rules.h"
#include "frame/video_library.h"
#include "media/capture/capture_ctrl_window.h"
#include "media/capture/capture_service.h"
#include "media/capture/capture_window.h"
#include "media/capture/network_stream.h"
#include "media/film/film_playback.h"
#include "thread/window_timer.h"
#include "video/video_lib.h"

namespace video {

namespace {

constexpr int kErrCaptureNotActive = 1101;
constexpr int kErrUnableToConnect = 1102;
constexpr int kErrDialogNotAvailable = 1103;
// capGetDriverDescription's name buffer held 100 characters with the terminating zero.
constexpr size_t kDriverNameChars = 99;

// Sets the busy flag for the length of one OnFrame.
class BusyScope {
 public:
  explicit BusyScope(bool& flag) : flag_(flag) { flag_ = true; }
  ~BusyScope() { flag_ = false; }
  BusyScope(const BusyScope&) = delete;
  BusyScope& operator=(const BusyScope&) = delete;

 private:
  bool& flag_;
};

}  // namespace

const com::MemberTable<CVideoCaptureCtrl>& CVideoCaptureCtrl::Members() {
  using M = com::Members<CVideoCaptureCtrl>;
  using D = _DVideoCapture;
  // Compression and Colors are marked read-only; the computed ones refuse a put anyway.
  constexpr uint32_t kRoNb = com::kReadOnly | com::kNonBrowsable;
  static const com::MemberTable<CVideoCaptureCtrl> table(
      "_DVideoCapture", D::kIid, DispatchHelp("VideoCapture"),
      {M::Get<&D::Compression>(1, "Compression", kRoNb).NotSaved<&Props::compression>(),
       M::Get<&D::Colors>(2, "Colors", kRoNb).NotSaved<&Props::colors>(),
       M::Prop<&D::DeviceNr, &D::SetDeviceNr>(3, "DeviceNr").Persist<&Props::device_nr>("DeviceNr"),
       M::Prop<&D::AutoSize, &D::SetAutoSize>(4, "AutoSize").Persist<&Props::auto_size>("AutoSize"),
       M::Prop<&D::Stretch, &D::SetStretch>(5, "Stretch").Persist<&Props::stretch>("Stretch"),
       M::Prop<&D::PreviewRate, &D::SetPreviewRate>(6, "PreviewRate")
           .Persist<&Props::preview_rate>("PreviewRate"),
       M::Prop<&D::Capture, &D::SetCapture>(7, "Capture", com::kNonBrowsable)
           .NotSaved<&Props::capture>(),
       M::Get<&D::CaptureWidth>(8, "CaptureWidth", com::kNonBrowsable),
       M::Get<&D::CaptureHeight>(9, "CaptureHeight", com::kNonBrowsable),
       M::Get<&D::DlgFormatQuery>(10, "DlgFormatQuery", com::kNonBrowsable),
       M::Get<&D::DlgSourceQuery>(11, "DlgSourceQuery", com::kNonBrowsable),
       M::Get<&D::DlgDisplayQuery>(12, "DlgDisplayQuery", com::kNonBrowsable),
       M::Method<&D::DlgFormat>(13, "DlgFormat"),
       M::Method<&D::DlgSource>(14, "DlgSource"),
       M::Method<&D::DlgCompression>(15, "DlgCompression"),
       M::Method<&D::DlgDisplay>(16, "DlgDisplay"),
       M::Method<&D::PlayAvi>(17, "PlayAvi", {"Filename"}),
       M::Method<&D::CaptureSingleFrame>(18, "CaptureSingleFrame", {"Filename"}),
       M::Method<&D::CaptureSequenceStart>(19, "CaptureSequenceStart", {"Filename"}),
       M::Method<&D::CaptureSequenceStop>(20, "CaptureSequenceStop"),
       M::Method<&D::StopAvi>(21, "StopAvi"),
       M::Method<&D::PlayAviLoop>(22, "PlayAviLoop", {"Filename"}),
       M::Get<&D::DeviceName>(23, "DeviceName", com::kNoFlags, {"nr"}),
       M::Prop<&D::BackColor, &D::SetBackColor>(com::kDispIdBackColor, "BackColor"),
       M::Get<&D::hWnd>(com::kDispIdHwnd, "hWnd", com::kNonBrowsable),
       M::Method<&D::AboutBox>(com::kDispIdAboutBox, "AboutBox")});
  return table;
}

const com::EventTable<_DVideoCaptureEvents>& CVideoCaptureCtrl::EventsTable() {
  using E = com::Events<_DVideoCaptureEvents>;
  static const com::EventTable<_DVideoCaptureEvents> table(
      "_DVideoCaptureEvents", _DVideoCaptureEvents::kIid, EventsHelp("VideoCapture"),
      {E::Event<&_DVideoCaptureEvents::OnFrame>(1, "OnFrame", {"bmph", "data", "size"}),
       E::Event<&_DVideoCaptureEvents::Resize>(2, "Resize", {"x", "y"}),
       E::Event<&_DVideoCaptureEvents::CaptureEnded>(3, "CaptureEnded", {"Reason"}),
       E::Event<&_DVideoCaptureEvents::StreamInterrupted>(4, "StreamInterrupted", {"Count"})});
  return table;
}

CVideoCaptureCtrl::CVideoCaptureCtrl()
    : timer_(std::make_unique<kit::WindowTimer>([this] { OnPlaybackTick(); })) {
  ResetDefaults();
}

CVideoCaptureCtrl::~CVideoCaptureCtrl() {
  props_.capture = false;
  ApplyCapture();
  StopAvi();
  delete window_.data();
}

void CVideoCaptureCtrl::ResetDefaults() {
  StopAvi();
  props_ = {};
  ApplyCapture();  // Capture is off now: the capture window goes
  busy_ = false;
}

QWidget* CVideoCaptureCtrl::Activate(QWidget* parent) {
  if (!window_) {
    window_ = new CaptureCtrlWindow(
        parent, {[this] { return UserMode(); }, [this] { return StockBackColor(); },
                 [this] { return EditCopy(); }});
    window_->resize(extent_width_, extent_height_);
    activated_ = true;
    // A capture switched on before activation gets its preview now.
    if (capture_window_) {
      capture_window_->SetParent(window_);
      PlaceCaptureWindow(props_.stretch);
    }
  }
  return window_;
}

void CVideoCaptureCtrl::AmbientPropertyChanged() {
  if (window_) window_->update();
}

// --- Size ---------------------------------------------------------------------------------

int CVideoCaptureCtrl::ControlWidth() const {
  return window_ ? window_->width() : extent_width_;
}
int CVideoCaptureCtrl::ControlHeight() const {
  return window_ ? window_->height() : extent_height_;
}

void CVideoCaptureCtrl::SetControlSize(int width, int height) {
  SetExtent(width, height);
  if (window_) window_->resize(width, height);
  if (site()) site()->OnControlResized(width, height);
}

void CVideoCaptureCtrl::PlaceCaptureWindow(bool stretch) {
  if (!capture_window_) return;
  if (stretch) {
    capture_window_->SetGeometry(0, 0, ControlWidth(), ControlHeight());
  } else {
    const CaptureStatus s = capture_window_->GetStatus();
    capture_window_->SetGeometry(0, 0, s.image_width, s.image_height);
  }
  capture_window_->Show();
}

// --- Capture on and off --------------------------------------------------------------------

void CVideoCaptureCtrl::SetCapture(bool value) {
  props_.capture = value;
  ApplyCapture();
}

void CVideoCaptureCtrl::ApplyCapture() {
  if (props_.capture == applied_capture_) return;
  if (props_.capture) {
    StopAvi();
    auto window = std::make_unique<CaptureWindow>(window_.data(), 0, 0, kCaptureWindowWidth,
                                                  kCaptureWindowHeight);
    if (!window->DriverConnect(props_.device_nr)) {
      props_.capture = false;
      // The driver's reason, when it gave one, names the device and what is wrong with it.
      const std::string& why = window->connect_error();
      throw com::ControlError(kErrUnableToConnect,
                              "Unable to Connect Capture Driver" + (why.empty() ? "" : ": " + why));
    }
    // Frames of a window that is not (or no longer) the current one are not ours to raise.
    window->SetCallbackFrame([this](CaptureWindow* from, const VideoHdr& header) {
      if (from == capture_window_.get()) OnCaptureFrame(header);
    });
    window->SetCallbackEnded([this](CaptureWindow* ended, const std::string& reason) {
      if (ended == capture_window_.get()) OnCaptureEnded(reason);
    });
    window->SetScale(true);
    const CaptureStatus status = window->GetStatus();
    capture_window_ = std::move(window);
    if (props_.auto_size) SetControlSize(status.image_width, status.image_height);
    PlaceCaptureWindow(props_.stretch);
    capture_window_->SetPreviewRate(props_.preview_rate);
    capture_window_->SetPreview(props_.preview_rate != 0);
    // Applied before Resize, so a handler that switches capture off again finds it on.
    SetModified();
    applied_capture_ = true;
    Raise<&_DVideoCaptureEvents::Resize>(status.image_width, status.image_height);
    return;
  }
  if (capture_window_ && dialogs_open_ > 0) {
    // A driver dialog still works on this window: it stops now and goes when the dialog has.
    capture_window_->Stop();
    capture_window_->SetPreview(false);
    if (QWidget* preview = capture_window_->widget()) preview->hide();
    retired_windows_.push_back(std::move(capture_window_));
  } else if (capture_window_) {
    capture_window_->DriverDisconnect();
    capture_window_.reset();
  }
  SetModified();
  applied_capture_ = false;
}

void CVideoCaptureCtrl::SetDeviceNr(int16_t value) {
  props_.device_nr = value;
  if (props_.capture) {
    props_.capture = false;
    ApplyCapture();
    props_.capture = true;
    ApplyCapture();
  }
  SetModified();
}

void CVideoCaptureCtrl::SetAutoSize(bool value) {
  props_.auto_size = value;
  if (props_.auto_size && capture_window_) {
    const CaptureStatus s = capture_window_->GetStatus();
    SetControlSize(s.image_width, s.image_height);
    PlaceCaptureWindow(false);
  }
  SetModified();
}

void CVideoCaptureCtrl::SetStretch(bool value) {
  props_.stretch = value;
  if (!props_.auto_size && capture_window_) PlaceCaptureWindow(props_.stretch);
  SetModified();
}

void CVideoCaptureCtrl::SetPreviewRate(int32_t value) {
  props_.preview_rate = value;
  if (capture_window_) {
    capture_window_->SetPreviewRate(props_.preview_rate);
    capture_window_->SetPreview(props_.preview_rate != 0);
  }
  SetModified();
}

void CVideoCaptureCtrl::SetBackColor(com::Color value) {
  SetStockBackColor(value);
  if (window_) window_->update();
}

// --- Frames from the device ---------------------------------------------------------------

void CVideoCaptureCtrl::OnCaptureEnded(std::string reason) {
  props_.capture = false;
  ApplyCapture();
  Raise<&_DVideoCaptureEvents::CaptureEnded>(reason);
}

void CVideoCaptureCtrl::OnCaptureFrame(const VideoHdr& header) {
  if (!UserMode() || busy_) return;
  if (ControlWidth() != last_width_ || ControlHeight() != last_height_) {
    last_width_ = ControlWidth();
    last_height_ = ControlHeight();
    const CaptureStatus s = capture_window_->GetStatus();
    if (props_.auto_size) SetControlSize(s.image_width, s.image_height);
    PlaceCaptureWindow(props_.stretch);
  }
  const BitmapInfoHeader* bmph = header.format;
  if (!bmph) return;
  props_.compression = FourCCText(bmph->biCompression);
  props_.colors = bmph->biBitCount;
  BusyScope busy(busy_);
  Raise<&_DVideoCaptureEvents::OnFrame>(reinterpret_cast<std::intptr_t>(bmph),
                                        reinterpret_cast<std::intptr_t>(header.data),
                                        int32_t(header.bytes_used));
}

// --- Readings and dialogs -----------------------------------------------------------------

int32_t CVideoCaptureCtrl::CaptureWidth() {
  return capture_window_ ? capture_window_->GetStatus().image_width : 0;
}

int32_t CVideoCaptureCtrl::CaptureHeight() {
  return capture_window_ ? capture_window_->GetStatus().image_height : 0;
}

bool CVideoCaptureCtrl::DlgFormatQuery() {
  return capture_window_ && capture_window_->GetDriverCaps().has_dlg_video_format;
}
bool CVideoCaptureCtrl::DlgSourceQuery() {
  return capture_window_ && capture_window_->GetDriverCaps().has_dlg_video_source;
}
bool CVideoCaptureCtrl::DlgDisplayQuery() {
  return capture_window_ && capture_window_->GetDriverCaps().has_dlg_video_display;
}

CaptureWindow& CVideoCaptureCtrl::RequireCaptureWindow() {
  if (!capture_window_) throw com::ControlError(kErrCaptureNotActive, "Capture Not Active");
  return *capture_window_;
}

bool CVideoCaptureCtrl::RunDriverDialog(CaptureWindow& window,
                                        const std::function<void()>& dialog) {
  ++dialogs_open_;
  struct Closed {
    CVideoCaptureCtrl& self;
    ~Closed() {
      if (--self.dialogs_open_ == 0) self.retired_windows_.clear();
    }
  } closed{*this};
  dialog();
  return capture_window_.get() == &window;
}

void CVideoCaptureCtrl::DlgFormat() {
  CaptureWindow& w = RequireCaptureWindow();
  if (!DlgFormatQuery()) throw com::ControlError(kErrDialogNotAvailable, "Dialog Not Available");
  if (!RunDriverDialog(w, [&] { w.DlgVideoFormat(window_.data()); })) return;
  const CaptureStatus s = w.GetStatus();
  w.SetGeometry(0, 0, s.image_width, s.image_height);
  w.Show();
  if (props_.auto_size) SetControlSize(s.image_width, s.image_height);
  Raise<&_DVideoCaptureEvents::Resize>(s.image_width, s.image_height);
}

void CVideoCaptureCtrl::DlgSource() {
  CaptureWindow& w = RequireCaptureWindow();
  if (!DlgSourceQuery()) throw com::ControlError(kErrDialogNotAvailable, "Dialog Not Available");
  RunDriverDialog(w, [&] { w.DlgVideoSource(window_.data()); });
}

void CVideoCaptureCtrl::DlgDisplay() {
  CaptureWindow& w = RequireCaptureWindow();
  if (!DlgDisplayQuery()) throw com::ControlError(kErrDialogNotAvailable, "Dialog Not Available");
  RunDriverDialog(w, [&] { w.DlgVideoDisplay(window_.data()); });
}

void CVideoCaptureCtrl::DlgCompression() {
  CaptureWindow& w = RequireCaptureWindow();
  RunDriverDialog(w, [&] { w.DlgVideoCompression(window_.data()); });
}

std::string CVideoCaptureCtrl::DeviceName(int16_t nr) {
  if (nr < 0 || nr >= CaptureService::kMaxDrivers) return {};
  std::string name = CaptureService::DriverDescription(nr).value_or("");
  if (name.size() > kDriverNameChars) name.resize(kDriverNameChars);
  return name;
}

std::intptr_t CVideoCaptureCtrl::hWnd() {
  return capture_window_ ? capture_window_->handle() : 0;
}

// --- Capture to file ----------------------------------------------------------------------

bool CVideoCaptureCtrl::EditCopy() {
  if (capture_window_) return capture_window_->EditCopy();
  // A film: the frame shown last, at its own size.
  if (playback_ == Playback::kNone || !window_ || window_->frame().isNull()) return false;
  QGuiApplication::clipboard()->setImage(window_->frame());
  return true;
}

void CVideoCaptureCtrl::CaptureSingleFrame(const std::string& filename) {
  if (!capture_window_) return;
  capture_window_->FileSetCaptureFile(filename);
  if (capture_window_->SingleFrameOpen()) {
    capture_window_->SingleFrame();
    capture_window_->SingleFrameClose();
  }
}

void CVideoCaptureCtrl::CaptureSequenceStart(const std::string& filename) {
  if (!capture_window_) return;
  capture_window_->FileSetCaptureFile(filename);
  capture_window_->Sequence();
}

void CVideoCaptureCtrl::CaptureSequenceStop() {
  if (capture_window_) capture_window_->Stop();
}

// --- Playback -----------------------------------------------------------------------------

bool CVideoCaptureCtrl::StartPlayback(const std::string& filename) {
  StopAvi();
  if (props_.capture) {
    props_.capture = false;
    ApplyCapture();
  }
  if (NetworkStream::IsUrl(filename)) {
    // A live stream has no end to loop at and no rate of its own: its frames come when their
    // stamps say, and the size is known with the first one.
    stream_ = std::make_unique<NetworkStream>(
        filename, [this](const BitmapInfoHeader* frame) { OnStreamFrame(frame); },
        [this](int breaks) { Raise<&_DVideoCaptureEvents::StreamInterrupted>(int32_t(breaks)); });
    ++playback_run_;
    playback_ = Playback::kStream;
    return true;
  }
  film_ = FilmPlayback::Open(filename);
  if (!film_) return false;
  const BitmapInfoHeader& format = film_->Format();
  const int width = format.biWidth, height = std::abs(format.biHeight);
  if (props_.auto_size) SetControlSize(width, height);
  last_width_ = width;
  last_height_ = height;
  timer_->Start(film_->TimerIntervalMs());
  ++playback_run_;
  playback_ = Playback::kOnce;
  return true;
}

void CVideoCaptureCtrl::PlayAvi(const std::string& filename) {
  StartPlayback(filename);
}

void CVideoCaptureCtrl::PlayAviLoop(const std::string& filename) {
  if (StartPlayback(filename) && playback_ == Playback::kOnce) playback_ = Playback::kLoop;
}

void CVideoCaptureCtrl::StopAvi() {
  if (playback_ == Playback::kNone) return;
  timer_->Stop();
  film_.reset();
  if (stream_ && in_stream_frame_) {
    // Stopped from inside the stream's own frame: it goes once that call has returned.
    stream_->Stop();
    QMetaObject::invokeMethod(
        QCoreApplication::instance(),
        [gone = std::shared_ptr<NetworkStream>(std::move(stream_))] {}, Qt::QueuedConnection);
  }
  stream_.reset();
  playback_ = Playback::kNone;
  // The last played frame goes with the film: the control shows its background again.
  if (window_) window_->ClearFrame();
}

int CVideoCaptureCtrl::playback_interval_ms() const {
  return playback_ != Playback::kNone && timer_->active() ? timer_->interval() : 0;
}

void CVideoCaptureCtrl::OnPlaybackTick() {
  if (playback_ == Playback::kNone || busy_) return;
  if (activated_ && !window_) return;  // the window is gone
  // Held for the whole tick: a handler that stops playback must not take the frame away from
  // the handlers after it.
  const std::shared_ptr<FilmPlayback> film = film_;
  const FilmPlayback::Tick tick = film->NextFrame(playback_ == Playback::kLoop);
  if (tick.ended) {
    StopAvi();
    return;
  }
  // A handler that started another film has set its own position.
  if (tick.frame && PlayFrame(tick.frame)) film->Advance();
}

void CVideoCaptureCtrl::OnStreamFrame(const BitmapInfoHeader* frame) {
  if (playback_ != Playback::kStream || busy_) return;  // a handler still runs: this one is late
  if (activated_ && !window_) return;
  const int width = frame->biWidth, height = std::abs(frame->biHeight);
  if (width != last_width_ || height != last_height_) {
    if (props_.auto_size) SetControlSize(width, height);
    last_width_ = width;
    last_height_ = height;
  }
  in_stream_frame_ = true;
  PlayFrame(frame);
  in_stream_frame_ = false;
}

bool CVideoCaptureCtrl::PlayFrame(const BitmapInfoHeader* frame) {
  const auto* data = reinterpret_cast<const uint8_t*>(frame) + BitmapHeaderSize(*frame);
  if (props_.preview_rate != 0 && window_) {
    const QRect target = props_.stretch ? QRect(0, 0, ControlWidth(), ControlHeight())
                                        : QRect(0, 0, frame->biWidth, std::abs(frame->biHeight));
    window_->ShowFrame(frame, data, target);
  }
  props_.compression = FourCCText(frame->biCompression);
  props_.colors = frame->biBitCount;
  const uint64_t run = playback_run_;
  {
    BusyScope busy(busy_);
    Raise<&_DVideoCaptureEvents::OnFrame>(reinterpret_cast<std::intptr_t>(frame),
                                          reinterpret_cast<std::intptr_t>(data),
                                          int32_t(FrameDataSize(*frame)));
  }
  return run == playback_run_;
}

VIDEO_CONTROL_CLASS(CVideoCaptureCtrl, kClsidVideoCapture, "VideoCapture", kProgIdVideoCapture,
                    kOrderVideoCapture);

}  // namespace video
