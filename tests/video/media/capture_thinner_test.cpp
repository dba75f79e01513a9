// Thinning a camera's frames to the preview interval, on a simulated clock.
#include <gtest/gtest.h>

#include "media/capture/frame_thinner.h"

namespace {

// Frames taken out of `frames` arriving every `period_us`, starting at `start_us`.
int Taken(video::FrameThinner& t, int64_t start_us, int64_t period_us, int frames) {
  int taken = 0;
  for (int i = 0; i < frames; ++i) {
    const int64_t now = start_us + i * period_us;
    if (!t.Due(now)) continue;
    t.Taken(now);
    ++taken;
  }
  return taken;
}

TEST(CaptureThinner, CutsAFastCameraToTheIntervalOnAverage) {
  struct Case {
    int interval_ms;
    int64_t period_us;
    int frames;
    int expected;
  };
  const Case cases[] = {
      {40, 33333, 900, 750},    // 30 fps camera, 25 fps preview: 30 s give 750 frames
      {100, 33333, 300, 100},   // 10 fps out of 30
      {1000, 10000, 1000, 10},  // 1 fps out of 100
      {40, 40000, 100, 100},    // a device paced to the interval: all of them
      {40, 50000, 100, 100},    // a slower device: all of them
      {1, 10000, 100, 100},     // 1 ms takes every frame
      {0, 10000, 100, 100},
  };
  for (const auto& c : cases) {
    video::FrameThinner t;
    t.SetInterval(c.interval_ms);
    const int taken = Taken(t, 5'000'000, c.period_us, c.frames);
    EXPECT_NEAR(taken, c.expected, 1)
        << c.interval_ms << " ms, frames every " << c.period_us << " us";
  }
}

TEST(CaptureThinner, APacedDeviceWithJitterLosesNothing) {
  video::FrameThinner t;
  t.SetInterval(40);
  int taken = 0;
  for (int i = 0; i < 200; ++i) {
    // Each frame up to 5 ms late against its deadline, never early.
    const int64_t now = 1'000'000 + i * 40'000 + (i * 7919 % 5000);
    if (t.Due(now)) {
      t.Taken(now);
      ++taken;
    }
  }
  EXPECT_EQ(taken, 200);
}

TEST(CaptureThinner, StartsAfreshAfterAPause) {
  video::FrameThinner t;
  t.SetInterval(40);
  EXPECT_EQ(Taken(t, 0, 40000, 10), 10);
  // Nothing for two seconds (a long handler), then a fast camera again: no burst to catch up.
  EXPECT_NEAR(Taken(t, 2'400'000, 10000, 40), 10, 1);
}

}  // namespace
