// Film playback on a simulated clock: frames paced by their own deadlines on a millisecond
// tick, a short film played once and in a loop, and the filter that lets each FFmpeg warning
// out once.
#include <gtest/gtest.h>

extern "C" {
#include <libavutil/log.h>
}

#include "frame/frame_rules.h"
#include "media/core/ffmpeg_log.h"
#include "media/film/avi_writer.h"
#include "media/film/film_playback.h"
#include "media/film/frame_pacer.h"
#include "support/temp_system_root.h"

namespace {

using video::FramePacer;
using namespace std::chrono_literals;

// Frames played when a 1 ms timer ticks for `duration`, the first tick at the start.
int64_t PlayedOver(double fps, std::chrono::milliseconds duration) {
  FramePacer pacer(1.0 / fps);
  const FramePacer::TimePoint start{};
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
  const FramePacer::TimePoint start{};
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

// A film of `frames` uncompressed 8 x 8 frames at `fps`, frame n filled with byte n.
std::string WriteFilm(const std::filesystem::path& dir, int frames, uint32_t fps) {
  const std::string path = (dir / "film.avi").string();
  const video::BitmapInfoHeader h = [] {
    video::BitmapInfoHeader f;
    f.biWidth = 8;
    f.biHeight = 8;
    f.biBitCount = 24;
    f.biSizeImage = 8 * 8 * 3;
    return f;
  }();
  auto writer = video::AviWriter::Create(path, &h, 1, fps);
  EXPECT_TRUE(writer);
  std::vector<uint8_t> pixels(h.biSizeImage);
  for (int n = 0; n < frames; ++n) {
    std::fill(pixels.begin(), pixels.end(), uint8_t(n));
    writer->WriteFrame(pixels.data(), h.biSizeImage, true);
  }
  EXPECT_TRUE(writer->Close());
  return path;
}

// The first byte of the tick's frame, -1 for none, -2 at the end.
int Shown(const video::FilmPlayback::Tick& tick) {
  if (tick.ended) return -2;
  if (!tick.frame) return -1;
  return reinterpret_cast<const uint8_t*>(tick.frame)[video::BitmapHeaderSize(*tick.frame)];
}

TEST(FilmPlaybackTest, FastFilmWaitsForEachFramesTimeThenLoopsOrEnds) {
  kit_test::TempSystemRoot root;
  const std::string path = WriteFilm(root.path(), 3, 200);  // 5 ms a frame
  for (bool loop : {false, true}) {
    base::SimulatedClock clock;  // the pacer counts from the film's start on it
    auto film = video::FilmPlayback::Open(path, clock);
    ASSERT_TRUE(film);
    std::vector<std::pair<int, int>> shown;  // tick (ms) and what it showed
    for (int ms = 0; ms < 20; ++ms, clock.Advance(1ms)) {
      const video::FilmPlayback::Tick tick = film->NextFrame(loop);
      if (tick.frame) film->Advance();
      if (tick.frame || tick.ended) shown.emplace_back(ms, Shown(tick));
      if (tick.ended) break;
    }
    const std::vector<std::pair<int, int>> once{{0, 0}, {5, 1}, {10, 2}, {15, -2}};
    const std::vector<std::pair<int, int>> looped{{0, 0}, {5, 1}, {10, 2}, {15, 0}};
    EXPECT_EQ(shown, loop ? looped : once);
  }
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
