// Film playback without a film: frames paced by their own deadlines on a millisecond tick,
// driven by a simulated clock, and the filter that lets each FFmpeg warning out once.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "media/core/ffmpeg_log.h"
#include "media/film/frame_pacer.h"

namespace {

using video::FramePacer;
using namespace std::chrono_literals;

// Frames played when a 1 ms timer ticks for `duration`, the first tick at the start.
int64_t PlayedOver(double fps, std::chrono::milliseconds duration) {
  FramePacer pacer(1.0 / fps);
  const FramePacer::Clock::time_point start{};
  pacer.Start(start);
  int64_t played = 0;
  for (auto t = 0ms; t <= duration; t += 1ms) played += pacer.Due(start + t) ? 1 : 0;
  return played;
}

TEST(FramePacerTest, FastFilmsPlayAtTheirRate) {
  struct Case {
    double fps;
    int64_t in_ten_seconds;  // frames 0 ... 10 s x fps, the one at 10 s included
  } cases[] = {{120, 1201}, {144, 1441}, {200, 2001}, {240, 2401}, {500, 5001}, {1000, 10001}};
  for (const Case& c : cases) EXPECT_EQ(PlayedOver(c.fps, 10000ms), c.in_ten_seconds) << c.fps;
}

TEST(FramePacerTest, ALateTickCatchesUpFrameByFrame) {
  FramePacer pacer(1.0 / 200);  // 5 ms a frame
  const FramePacer::Clock::time_point start{};
  pacer.Start(start);
  EXPECT_TRUE(pacer.Due(start));
  EXPECT_FALSE(pacer.Due(start + 4ms));
  // 20 ms without a tick: the four frames due come one a tick, none is skipped.
  int caught = 0;
  for (auto t = 20ms; t < 24ms; t += 1ms) caught += pacer.Due(start + t) ? 1 : 0;
  EXPECT_EQ(caught, 4);
  EXPECT_EQ(pacer.frames(), 5);
  EXPECT_FALSE(pacer.Due(start + 24ms));
  EXPECT_TRUE(pacer.Due(start + 25ms));
}

TEST(FfmpegLogTest, EachWarningOnceEveryError) {
  video::FfmpegLog log;
  struct Step {
    int level;
    const char* line;
    bool printed;
  } steps[] = {
      {AV_LOG_WARNING, "[swscaler @ 0x55d1] deprecated pixel format used\n", true},
      {AV_LOG_WARNING, "[swscaler @ 0x55d1] deprecated pixel format used\n", false},
      {AV_LOG_WARNING, "[swscaler @ 0x77e0] deprecated pixel format used\n",
       false},  // another context
      {AV_LOG_WARNING, "[mjpeg @ 0x1] unable to decode APP fields: 12 bytes\n", true},
      {AV_LOG_WARNING, "[mjpeg @ 0x1] unable to decode APP fields: 40 bytes\n", false},  // numbers
      {AV_LOG_INFO, "[mjpeg @ 0x1] a note\n", true},
      {AV_LOG_INFO, "[mjpeg @ 0x1] a note\n", false},
      {AV_LOG_ERROR, "[mjpeg @ 0x1] error count: 1\n", true},
      {AV_LOG_ERROR, "[mjpeg @ 0x1] error count: 1\n", true},
      {AV_LOG_FATAL, "out of memory\n", true},
  };
  for (const Step& s : steps) EXPECT_EQ(log.Admit(s.level, s.line), s.printed) << s.line;
}

}  // namespace
