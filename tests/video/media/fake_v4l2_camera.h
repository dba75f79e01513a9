#pragma once
// Scripted USB cameras behind the V4L2 seam, answering as uvcvideo does: YUYV and MJPG at
// 640x480 and 1280x720 with discrete frame intervals, four controls, memory-mapped stream
// buffers filled at the chosen frame rate, EBUSY while "another program" streams and ENODEV
// from the moment a camera is unplugged. Every frame shows Picture(), so a test can check
// the converted frames pixel by pixel.
//
// While it lives it is the seam in use (V4l2Io::Current).
//
// Thread: any; the capture code calls it from its capture thread, the test from its own.

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <QColor>

#include "media/capture/v4l2_io.h"

namespace capture_test {

class FakeV4l2Camera : public video::V4l2Io {
 public:
  // What a camera was told to do, for the test to check.
  struct State {
    uint32_t pixel_format = 0;
    int width = 0;
    int height = 0;
    uint32_t interval_numerator = 0;
    uint32_t interval_denominator = 0;
    bool streaming = false;
    int frames = 0;  // frames handed out since it was plugged in
    int open_handles = 0;
    int mapped = 0;  // buffers mapped now
    std::map<uint32_t, int32_t> controls;
  };

  FakeV4l2Camera();
  ~FakeV4l2Camera() override;

  // Plugs a camera in at `path` ("/dev/video0").
  void Plug(const std::string& path, const std::string& card);
  // Pulls it out: the node goes, and every call on a handle still open fails with ENODEV.
  void Unplug(const std::string& path);
  // Another program streams from it: setting its format or asking for buffers gives EBUSY.
  void SetBusy(const std::string& path, bool busy);
  State StateOf(const std::string& path);
  // Waits until the camera has handed out `frames` frames in all; false after `ms`.
  bool WaitFrames(const std::string& path, int frames, int ms = 5000);

  // The picture of every frame: green left quarter, red above, blue below.
  static QRgb Picture(int x, int y, int width, int height);

  // V4l2Io.
  std::vector<std::string> Nodes() override;
  int Open(const std::string& path, int flags) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int fd, off_t offset) override;
  int Munmap(void* address, size_t length) override;
  int Close(int fd) override;
  int Poll(int fd, int timeout_ms, short* revents) override;

 private:
  struct Camera;
  Camera* CameraOf(int fd);  // under mutex_; null for an unknown handle
  int Handle(Camera& c, int fd, unsigned long request, void* arg);
  void Produce(Camera& c);  // fills a queued buffer when a frame is due

  std::mutex mutex_;
  std::condition_variable changed_;
  std::vector<std::unique_ptr<Camera>> cameras_;  // plugged in or pulled out, never freed
  std::map<int, Camera*> handles_;
  int next_fd_ = 1000;
};

}  // namespace capture_test
