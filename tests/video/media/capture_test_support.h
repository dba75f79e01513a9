#pragma once
// Shared pieces of the capture tests: waiting on the event loop, stamped test frames and
// films, and the test pattern's driver number.

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <QCoreApplication>

#include "frame/frame_rules.h"
#include "media/capture/capture_device.h"
#include "media/capture/capture_service.h"
#include "media/capture/pattern_camera.h"
#include "media/film/avi_writer.h"
#include "registry/registry.h"
#include "video/frame_stamp.h"

namespace capture_test {

// Runs the event loop until `done` holds or `ms` pass; the result of `done`.
inline bool PumpUntil(const std::function<bool()>& done, int ms = 5000) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// Runs the event loop for `ms` milliseconds.
inline void Pump(int ms) {
  PumpUntil([] { return false; }, ms);
}

inline void SetTestPatternHidden(bool hidden) {
  reg::Registry().SetValue(reg::Hive::kCurrentUser, video::CaptureService::kSettingsKey,
                           video::CaptureService::kHideTestPatternValue,
                           reg::Value::Dword(hidden ? 1 : 0));
}

// The test pattern's driver number (after the machine's cameras), -1 when hidden.
inline int TestPatternIndex() {
  for (int i = 0; i < video::CaptureService::kMaxDrivers; ++i)
    if (video::CaptureService::DriverDescription(i).value_or("") == video::kTestPatternName)
      return i;
  return -1;
}

// The first driver number without a driver.
inline int MissingDriverIndex() {
  for (int i = 0; i < video::CaptureService::kMaxDrivers; ++i)
    if (!video::CaptureService::DriverDescription(i)) return i;
  return video::CaptureService::kMaxDrivers;
}

// A test-pattern frame of the given size, number and time.
inline std::vector<uint8_t> PatternFrame(int width, int height, uint32_t number, int64_t time_us) {
  const video::BitmapInfoHeader h = video::Bgr24Header(width, height);
  std::vector<uint8_t> data(h.biSizeImage);
  video::PatternCamera::Render(h, data.data(), number, time_us);
  return data;
}

// An uncompressed film of `frames` test-pattern frames numbered from 0, frame n taken at
// 1000 + n microseconds.
inline bool WritePatternFilm(const std::filesystem::path& path, int frames, uint32_t scale,
                             uint32_t rate, int width = 320, int height = 240) {
  const video::BitmapInfoHeader h = video::Bgr24Header(width, height);
  auto writer = video::AviWriter::Create(path.string(), &h, scale, rate);
  if (!writer) return false;
  for (int n = 0; n < frames; ++n) {
    const auto data = PatternFrame(width, height, uint32_t(n), 1000 + n);
    if (!writer->WriteFrame(data.data(), uint32_t(data.size()), true)) return false;
  }
  return writer->Close();
}

inline std::optional<video::FrameStamp> StampOf(const video::BitmapInfoHeader* h,
                                                const void* data) {
  return video::ReadStamp(*h, data, video::FrameDataSize(*h));
}

}  // namespace capture_test
