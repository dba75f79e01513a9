#pragma once
// A V4L2 camera through libv4l2, which converts whatever the camera delivers (YUYV, MJPG, ...)
// into 24-bit BGR. Frames are read on a capture thread and flipped into the bottom-up DIB
// layout.
//
// Thread: as CaptureDevice.

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "media/capture_device.h"

namespace video {

class V4l2Device : public CaptureDevice {
 public:
  // The capture-capable video nodes, in /dev/videoN order.
  static std::vector<std::string> List();
  // The card name of a node, empty when it is no capture device.
  static std::string CardName(const std::string& path);
  // Opens the node; nullptr when it cannot be opened or refuses 24-bit BGR.
  static std::unique_ptr<V4l2Device> Open(const std::string& path);

  ~V4l2Device() override;

  std::string Description() const override { return card_; }
  BitmapInfoHeader Format() const override { return Bgr24Header(width_, height_); }
  std::vector<FrameSizeChoice> SizeChoices() const override;
  bool SetSize(const FrameSizeChoice& choice) override;
  std::vector<DeviceSetting> Settings() const override;
  bool SetSetting(uint32_t id, int32_t value) override;
  bool Start(FrameSink* sink, int min_interval_ms) override;
  void Stop() override;
  bool running() const override { return thread_.joinable(); }
  int FramePeriodMs() const override;

 private:
  V4l2Device(int fd, std::string card);
  bool ApplyFormat(int width, int height);
  void Run();

  int fd_ = -1;
  std::string card_;
  int width_ = 0;
  int height_ = 0;
  uint32_t bytes_per_line_ = 0;
  uint32_t image_size_ = 0;
  FrameSink* sink_ = nullptr;
  std::atomic<bool> stop_{false};
  std::thread thread_;
};

}  // namespace video
