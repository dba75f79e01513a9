#pragma once
// A V4L2 camera, driven through the V4l2Io seam the way USB cameras want it: memory-mapped
// stream buffers, poll, dequeue, queue again. YUYV and MJPG frames are converted here
// (CameraFrameConverter); a camera with neither is asked for 24-bit BGR, which libv4l2
// converts to. Frames are read on a capture thread of the device's own.
//
// A camera that goes away while streaming (unplugged: ENODEV) ends its capture thread and
// tells the sink why; one that another program streams from is refused when opened (EBUSY).
//
// Thread: as CaptureDevice.

#include <linux/videodev2.h>

#include <atomic>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "media/capture/camera_frame_converter.h"
#include "media/capture/capture_device.h"

namespace video {

class V4l2Io;

class V4l2Device : public CaptureDevice {
 public:
  // The capture-capable video nodes, in /dev/videoN order.
  static std::vector<std::string> List();
  // The card name of a node, empty when it is no capture device.
  static std::string CardName(const std::string& path);
  // Opens the node; nullptr when it cannot be opened, is busy or has no usable format, with
  // the reason in `error` ("HD Camera (/dev/video0) is in use by another program").
  static std::unique_ptr<V4l2Device> Open(const std::string& path, std::string* error = nullptr);

  ~V4l2Device() override;

  std::string Description() const override { return card_; }
  BitmapInfoHeader Format() const override { return Bgr24Header(width_, height_); }
  std::vector<FrameSizeChoice> SizeChoices() const override;
  bool SetSize(const FrameSizeChoice& choice) override;
  std::vector<DeviceSetting> Settings() const override;
  bool SetSetting(uint32_t id, int32_t value) override;
  std::vector<DeviceFact> Facts() const override;
  bool Start(FrameSink* sink, int min_interval_ms) override;
  void Stop() override;
  bool running() const override { return thread_.joinable() && !ended_; }
  int FramePeriodMs() const override;

  // The camera's own format of the frames (a V4L2 FourCC such as V4L2_PIX_FMT_YUYV).
  uint32_t pixel_format() const { return pixel_format_; }

 private:
  struct Buffer {
    void* start = nullptr;
    size_t length = 0;
  };

  V4l2Device(V4l2Io& io, int fd, std::string path, const v4l2_capability& cap);
  // Adds a choice of the given format, size and frame interval (0 / 0: the camera's pace).
  using AddChoice = std::function<void(uint32_t pixel_format, uint32_t width, uint32_t height,
                                       uint32_t numerator, uint32_t denominator)>;
  // The sizes (and per size the frame intervals) the camera offers in `pixel_format`.
  void AddSizesOf(uint32_t pixel_format, const AddChoice& add) const;
  // "HD Camera (/dev/video0)": how messages name the camera.
  std::string Name() const;
  std::string Reason(int error) const;
  // Sets the camera's format (a format the converter does not take is asked for as BGR24)
  // and, when given, the frame interval.
  bool ApplyFormat(uint32_t pixel_format, int width, int height, uint32_t numerator,
                   uint32_t denominator, std::string* error);
  bool StartStream(std::string* error);  // buffers mapped and queued, streaming on
  void EndStream();
  void Run();

  V4l2Io& io_;
  int fd_ = -1;
  std::string path_;
  std::string card_;
  std::string driver_;
  std::string bus_;
  uint32_t pixel_format_ = 0;
  int width_ = 0;
  int height_ = 0;
  uint32_t bytes_per_line_ = 0;
  CameraFrameConverter converter_;  // the capture thread's while it runs
  std::vector<Buffer> buffers_;
  FrameSink* sink_ = nullptr;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};  // the capture thread ended by itself
  std::thread thread_;
};

}  // namespace video
