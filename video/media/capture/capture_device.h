#pragma once
// One connected capture driver, as the capture window drives it. Every device hands out
// uncompressed 24-bit BGR frames, bottom-up, rows padded to 32 bits (the classic DIB layout),
// from a capture thread of its own.
//
// Thread: the owner (capture window) calls every member on its thread; the device calls its
// FrameSink on its capture thread, between Start and the return of Stop.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "video/bitmap_info_header.h"

namespace video {

// Where a device's frames go. Called on the capture thread only, never concurrently.
class FrameSink {
 public:
  virtual ~FrameSink() = default;
  // Asked before a frame is produced; false lets the device skip the work (nobody would see
  // the frame). A camera that has already read the frame just drops it.
  virtual bool WantsFrame() = 0;
  // One frame in `format` (the device's format when it was taken); `data` stays valid only
  // during the call.
  virtual void Deliver(const BitmapInfoHeader& format, const uint8_t* data, uint32_t size) = 0;
  // The device stopped by itself (a camera unplugged): no frame follows. `reason` names the
  // device ("HD Camera (/dev/video0) was unplugged").
  virtual void Ended(const std::string& reason) {}
};

// A picture size with a label for the format dialog ("640 x 480", "640 x 480 (MJPG) 30 fps").
struct FrameSizeChoice {
  int width = 0;
  int height = 0;
  uint32_t pixel_format = 0;  // the camera's own format (FourCC), 0 for the test pattern
  std::string label;
  // The frame interval in seconds, numerator / denominator; 0 / 0: the device's own.
  uint32_t interval_numerator = 0;
  uint32_t interval_denominator = 0;
  bool current = false;  // the device runs with this choice now
};

// One line of the display dialog: what the device reports of itself.
struct DeviceFact {
  std::string name;   // German, as the dialog shows it ("Treiber")
  std::string value;  // as the device reports it ("uvcvideo")
};

// A driver setting shown by the source dialog.
struct DeviceSetting {
  enum class Kind { kInteger, kBoolean, kMenu };
  uint32_t id = 0;
  std::string name;
  Kind kind = Kind::kInteger;
  int32_t minimum = 0;
  int32_t maximum = 0;
  int32_t step = 1;
  int32_t default_value = 0;
  int32_t value = 0;
  std::vector<std::pair<int32_t, std::string>> menu;  // kMenu: value and text
};

class CaptureDevice {
 public:
  virtual ~CaptureDevice() = default;

  virtual std::string Description() const = 0;
  // The current capture format: 24-bit BGR of the current size.
  virtual BitmapInfoHeader Format() const = 0;

  // Format dialog: the sizes offered, and choosing one (false when refused). Changing the
  // size while streaming restarts the stream with the new size.
  virtual std::vector<FrameSizeChoice> SizeChoices() const = 0;
  virtual bool SetSize(const FrameSizeChoice& choice) = 0;

  // Source dialog: empty when the driver has no settings (no source dialog then).
  virtual std::vector<DeviceSetting> Settings() const = 0;
  virtual bool SetSetting(uint32_t id, int32_t value) = 0;

  // Display dialog: empty when the driver reports nothing of itself (no display dialog then).
  virtual std::vector<DeviceFact> Facts() const { return {}; }

  // Starts the capture thread: frames go to `sink`, at the device's own pace but no faster
  // than one per `min_interval_ms`. Restarting with another interval is allowed.
  virtual bool Start(FrameSink* sink, int min_interval_ms) = 0;
  // Stops and joins the capture thread; the sink is not called after it returns.
  virtual void Stop() = 0;
  virtual bool running() const = 0;
  // The time between two frames in milliseconds while running.
  virtual int FramePeriodMs() const = 0;
};

// Bytes of one frame of `h`'s size in the DIB layout.
inline uint32_t DibRowBytes(int width, int bit_count) {
  return uint32_t((int64_t(width) * bit_count + 31) / 32 * 4);
}

// A 24-bit BGR bottom-up header of the given size.
inline BitmapInfoHeader Bgr24Header(int width, int height) {
  BitmapInfoHeader h;
  h.biWidth = width;
  h.biHeight = height;
  h.biBitCount = 24;
  h.biSizeImage = DibRowBytes(width, 24) * uint32_t(height);
  return h;
}

}  // namespace video
