#include "media/capture/pattern_camera.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <string>

#include "video/frame_stamp.h"

namespace video {

namespace {

constexpr std::pair<int, int> kSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};

// BGR of the eight classic bars.
constexpr uint8_t kBars[8][3] = {{255, 255, 255}, {0, 255, 255}, {255, 255, 0}, {0, 255, 0},
                                 {255, 0, 255},   {0, 0, 255},   {255, 0, 0},   {0, 0, 0}};

// 3 x 5 digits, one row per 3 bits, top row first.
constexpr uint16_t kDigits[10] = {
    0b111'101'101'101'111, 0b010'110'010'010'111, 0b111'001'111'100'111, 0b111'001'111'001'111,
    0b101'101'111'001'001, 0b111'100'111'001'111, 0b111'100'111'101'111, 0b111'001'010'010'010,
    0b111'101'111'101'111, 0b111'101'111'001'111};

constexpr int kDigitScale = 4;

// Pixel (x, y) counted from the picture's top in a bottom-up 24-bit frame.
uint8_t* PixelAt(uint8_t* data, uint32_t stride, int height, int x, int y) {
  return data + std::size_t(height - 1 - y) * stride + std::size_t(x) * 3;
}

void FillRect(uint8_t* data, uint32_t stride, int width, int height, int x0, int y0, int w, int h,
              uint8_t value) {
  const int x1 = std::min(width, x0 + w), y1 = std::min(height, y0 + h);
  for (int y = std::max(0, y0); y < y1; ++y)
    if (x1 > x0)
      std::memset(PixelAt(data, stride, height, std::max(0, x0), y), value,
                  std::size_t(x1 - std::max(0, x0)) * 3);
}

// The frame counter as white digits on a black box.
void DrawCounter(uint8_t* data, uint32_t stride, int width, int height, int x0, int y0,
                 uint32_t number) {
  const std::string text = std::to_string(number);
  const int cell = 4 * kDigitScale;
  FillRect(data, stride, width, height, x0, y0, int(text.size()) * cell + kDigitScale,
           7 * kDigitScale, 0);
  for (std::size_t i = 0; i < text.size(); ++i) {
    const uint16_t glyph = kDigits[text[i] - '0'];
    for (int gy = 0; gy < 5; ++gy)
      for (int gx = 0; gx < 3; ++gx)
        if (glyph >> (14 - gy * 3 - gx) & 1)
          FillRect(data, stride, width, height, x0 + kDigitScale + int(i) * cell + gx * kDigitScale,
                   y0 + kDigitScale + gy * kDigitScale, kDigitScale, kDigitScale, 255);
  }
}

}  // namespace

PatternCamera::PatternCamera(const base::Clock& clock) : clock_(clock) {}

PatternCamera::~PatternCamera() {
  Stop();
}

BitmapInfoHeader PatternCamera::Format() const {
  return Bgr24Header(width_, height_);
}

std::vector<FrameSizeChoice> PatternCamera::SizeChoices() const {
  std::vector<FrameSizeChoice> out;
  for (auto [w, h] : kSizes)
    out.push_back({w, h, 0, std::to_string(w) + " x " + std::to_string(h)});
  return out;
}

bool PatternCamera::SetSize(const FrameSizeChoice& choice) {
  const bool offered = std::any_of(std::begin(kSizes), std::end(kSizes), [&](auto s) {
    return s.first == choice.width && s.second == choice.height;
  });
  if (!offered) return false;
  if (choice.width == width_ && choice.height == height_) return true;
  FrameSink* sink = sink_;
  const bool was_running = running();
  const int interval = period_ms_;
  Stop();
  width_ = choice.width;
  height_ = choice.height;
  if (was_running) Start(sink, interval);
  return true;
}

bool PatternCamera::Start(FrameSink* sink, int min_interval_ms) {
  Stop();
  sink_ = sink;
  period_ms_ = std::max(kNativePeriodMs, min_interval_ms);
  buffer_.assign(Format().biSizeImage, 0);
  stop_ = false;
  thread_ = std::thread([this] { Run(); });
  return true;
}

void PatternCamera::Stop() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
  thread_.join();
}

void PatternCamera::Run() {
  const BitmapInfoHeader h = Format();
  const auto period = std::chrono::milliseconds(period_ms_);
  auto deadline = clock_.Now();
  std::unique_lock lock(mutex_);
  while (!stop_) {
    lock.unlock();
    if (sink_->WantsFrame()) {
      Render(h, buffer_.data(), next_frame_, WallClockMicros());
      ++next_frame_;
      sink_->Deliver(h, buffer_.data(), uint32_t(buffer_.size()));
    }
    lock.lock();
    deadline += period;
    // A late tick is not made up for with a burst: a camera just delivers its next frame.
    const auto now = clock_.Now();
    if (deadline < now) deadline = now;
    wake_.wait_until(lock, deadline, [this] { return stop_; });
  }
}

void PatternCamera::Render(const BitmapInfoHeader& h, uint8_t* data, uint32_t frame_number,
                           int64_t capture_time_us) {
  const int width = h.biWidth, height = std::abs(h.biHeight);
  const uint32_t stride = DibRowBytes(width, 24);
  // One row of bars, shifted 4 pixels per frame, copied into every row below the stamp.
  std::vector<uint8_t> row(stride, 0);
  const int shift = int(frame_number * 4 % uint32_t(width));
  for (int x = 0; x < width; ++x) {
    const int bar = (x + shift) % width * 8 / width;
    std::memcpy(&row[std::size_t(x) * 3], kBars[bar], 3);
  }
  for (int y = 0; y < height; ++y)
    std::memcpy(PixelAt(data, stride, height, 0, y), row.data(), stride);
  // A grey band behind the stamp keeps its right edge clear of the bars.
  FillRect(data, stride, width, height, 0, 0, width, kStampHeight, 128);
  WriteStamp(h, data, h.biSizeImage ? h.biSizeImage : stride * uint32_t(height),
             {frame_number, capture_time_us});
  DrawCounter(data, stride, width, height, 8, kStampHeight + 8, frame_number);
}

}  // namespace video
