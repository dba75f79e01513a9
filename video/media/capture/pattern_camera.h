#pragma once
// "Testbild": the built-in camera that works on every machine. Moving colour bars, a frame
// counter, and the frame number and capture time stamped as black and white blocks in the top
// rows (video/frame_stamp.h), so any receiver can count lost frames and measure
// latency. 25 frames per second, as a camera runs; a longer minimum interval slows it to one
// frame per interval. Sizes 320 x 240 (default), 640 x 480, 1280 x 720 and 1920 x 1080, 24-bit.
//
// Thread: as CaptureDevice. Frame numbers count the frames handed to the sink, from 0.

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "base/clock.h"
#include "media/capture/capture_device.h"

namespace video {

inline constexpr const char* kTestPatternName = "Testbild";

class PatternCamera : public CaptureDevice {
 public:
  static constexpr int kNativePeriodMs = 40;

  // `clock` paces the frames. The capture thread sleeps until its time points on the steady
  // clock, so another clock must keep to the steady clock's epoch.
  explicit PatternCamera(const base::Clock& clock = base::Clock::Steady());
  ~PatternCamera() override;

  std::string Description() const override { return kTestPatternName; }
  BitmapInfoHeader Format() const override;
  std::vector<FrameSizeChoice> SizeChoices() const override;
  bool SetSize(const FrameSizeChoice& choice) override;
  std::vector<DeviceSetting> Settings() const override { return {}; }
  bool SetSetting(uint32_t, int32_t) override { return false; }
  bool Start(FrameSink* sink, int min_interval_ms) override;
  void Stop() override;
  bool running() const override { return thread_.joinable(); }
  int FramePeriodMs() const override { return period_ms_; }

  // Draws frame `frame_number` taken at `capture_time_us` into a 24-bit bottom-up DIB.
  static void Render(const BitmapInfoHeader& h, uint8_t* data, uint32_t frame_number,
                     int64_t capture_time_us);

 private:
  void Run();

  const base::Clock& clock_;
  int width_ = 320;
  int height_ = 240;
  int period_ms_ = kNativePeriodMs;
  FrameSink* sink_ = nullptr;
  uint32_t next_frame_ = 0;  // touched by the capture thread only while it runs
  std::vector<uint8_t> buffer_;
  std::mutex mutex_;
  std::condition_variable wake_;
  bool stop_ = false;
  std::thread thread_;
};

}  // namespace video
