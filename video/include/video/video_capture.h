#pragma once
// The VideoCapture control: live frames from a capture device, and film playback. With
// Capture on it shows the device's preview and raises OnFrame for every preview frame;
// PlayAvi draws a film's frames and raises them at the film's frame rate. Failures throw
// com::ControlError 1101 to 1103.
//
// Thread: the thread that created the control, for every member and every event: device
// frames and playback ticks reach it through that thread's event loop.

#include <cstdint>
#include <string>

#include "com/dispatch.h"

namespace video {

// WM_CAP_EDIT_COPY: the message that has the VideoCapture control's window copy its current
// frame to the clipboard at the frame's own size (not as scaled on the screen). A program
// sends it as a Qt event of this type to the control's window:
//   QEvent copy(QEvent::Type(video::kCaptureEditCopyEvent));
//   QCoreApplication::sendEvent(site->control_window(), &copy);  // accepted when copied
inline constexpr int kWmCapEditCopy = 1054;
inline constexpr int kCaptureEditCopyEvent = 1000 /* QEvent::User */ + kWmCapEditCopy;

struct _DVideoCapture : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{4D2298D0-ED3B-49DA-8548-1144BA5FB36D}");

  virtual std::string Compression() = 0;  // 1, read-only
  virtual int32_t Colors() = 0;           // 2, read-only
  virtual int16_t DeviceNr() = 0;         // 3
  virtual void SetDeviceNr(int16_t value) = 0;
  virtual bool AutoSize() = 0;  // 4
  virtual void SetAutoSize(bool value) = 0;
  virtual bool Stretch() = 0;  // 5
  virtual void SetStretch(bool value) = 0;
  virtual int32_t PreviewRate() = 0;  // 6
  virtual void SetPreviewRate(int32_t value) = 0;
  virtual bool Capture() = 0;  // 7
  virtual void SetCapture(bool value) = 0;
  virtual int32_t CaptureWidth() = 0;                                  // 8
  virtual int32_t CaptureHeight() = 0;                                 // 9
  virtual bool DlgFormatQuery() = 0;                                   // 10
  virtual bool DlgSourceQuery() = 0;                                   // 11
  virtual bool DlgDisplayQuery() = 0;                                  // 12
  virtual void DlgFormat() = 0;                                        // 13
  virtual void DlgSource() = 0;                                        // 14
  virtual void DlgCompression() = 0;                                   // 15
  virtual void DlgDisplay() = 0;                                       // 16
  virtual void PlayAvi(const std::string& filename) = 0;               // 17
  virtual void CaptureSingleFrame(const std::string& filename) = 0;    // 18
  virtual void CaptureSequenceStart(const std::string& filename) = 0;  // 19
  virtual void CaptureSequenceStop() = 0;                              // 20
  virtual void StopAvi() = 0;                                          // 21
  virtual void PlayAviLoop(const std::string& filename) = 0;           // 22
  virtual std::string DeviceName(int16_t nr) = 0;                      // 23
  virtual com::Color BackColor() = 0;                                  // -501
  virtual void SetBackColor(com::Color value) = 0;
  virtual std::intptr_t hWnd() = 0;  // -515
  virtual void AboutBox() = 0;       // -552

 protected:
  ~_DVideoCapture() = default;
};

struct _DVideoCaptureEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{F3DD63DE-D868-430F-A822-94E6EA0A9562}");

  // An uncompressed frame triple, valid only during the event.
  virtual void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {}  // 1
  virtual void Resize(int32_t x, int32_t y) {}                                   // 2
  // The device stopped by itself (a camera unplugged): Capture is off already, and `reason`
  // names the device ("HD Camera (/dev/video0) was unplugged").
  virtual void CaptureEnded(const std::string& reason) {}  // 3
  // A network stream being played (PlayAvi with a URL) broke and is opened again; `count`
  // breaks since PlayAvi.
  virtual void StreamInterrupted(int32_t count) {}  // 4

 protected:
  ~_DVideoCaptureEvents() = default;
};

}  // namespace video
