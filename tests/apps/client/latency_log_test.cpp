// --latency-log: the line of one shown frame, and the file.
#include <gtest/gtest.h>

#include <cerrno>
#include <fstream>
#include <vector>

#include "client/latency_log.h"
#include "support/temp_system_root.h"
#include "video/frame_stamp.h"

namespace {

using client::ShownFrameFacts;

TEST(LatencyLogTest, LineOfOneFrame) {
  struct Case {
    ShownFrameFacts facts;
    std::string line;
  } cases[] = {
      {{7u, 1'000'000, 1'017'500, 40213, 640, 480},
       "frame=7 capture_us=1000000 shown_us=1017500 latency_us=17500 bytes=40213 picture=640x480"},
      {{std::nullopt, std::nullopt, 5, 9, 320, 240},
       "frame=- capture_us=- shown_us=5 latency_us=- bytes=9 picture=320x240"},
      // A stamp from a clock ahead of ours gives a negative latency, shown as it is.
      {{0u, 100, 90, 1, 1920, 1080},
       "frame=0 capture_us=100 shown_us=90 latency_us=-10 bytes=1 picture=1920x1080"},
  };
  for (const Case& c : cases) EXPECT_EQ(client::LatencyLine(c.facts), c.line);
}

TEST(LatencyLogTest, FactsReadTheStampOfBottomUpAndTopDownFrames) {
  for (const int32_t height : {240, -240}) {
    video::BitmapInfoHeader h;
    h.biWidth = 320;
    h.biHeight = height;
    h.biBitCount = 24;
    h.biSizeImage = 320 * 3 * 240;
    std::vector<uint8_t> pixels(h.biSizeImage, 128);
    ASSERT_TRUE(video::WriteStamp(h, pixels.data(), h.biSizeImage, {4711, 123456789}));
    const ShownFrameFacts f =
        client::FactsOfShownFrame(&h, pixels.data(), h.biSizeImage, 2000, 123466789);
    EXPECT_EQ(f.frame_number, 4711u);
    EXPECT_EQ(f.capture_time_us, 123456789);
    EXPECT_EQ(client::LatencyLine(f),
              "frame=4711 capture_us=123456789 shown_us=123466789 latency_us=10000 bytes=2000 "
              "picture=320x240");
    // Without a stamp the frame still gets its line.
    std::vector<uint8_t> plain(h.biSizeImage, 128);
    EXPECT_EQ(client::LatencyLine(client::FactsOfShownFrame(&h, plain.data(), h.biSizeImage, 3, 8)),
              "frame=- capture_us=- shown_us=8 latency_us=- bytes=3 picture=320x240");
  }
  EXPECT_EQ(client::LatencyLine(client::FactsOfShownFrame(nullptr, nullptr, 0, 0, 1)),
            "frame=- capture_us=- shown_us=1 latency_us=- bytes=0 picture=0x0");
}

TEST(LatencyLogTest, FileHoldsOneLinePerWriteAndStartsEmpty) {
  kit_test::TempSystemRoot root;
  const auto path = (root.path() / "latency.log").string();
  { std::ofstream(path) << "old line\n"; }
  auto opened = client::LatencyLog::Open(path);
  ASSERT_TRUE(opened) << opened.error().message;
  const std::unique_ptr<client::LatencyLog> log = std::move(opened).value();
  log->Write({1u, 10, 20, 30, 320, 240});
  log->Write({});
  // Flushed at once: the lines are there while the log is still open.
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string l; std::getline(in, l);) lines.push_back(l);
  EXPECT_EQ(lines, (std::vector<std::string>{
                       "frame=1 capture_us=10 shown_us=20 latency_us=10 bytes=30 picture=320x240",
                       "frame=- capture_us=- shown_us=0 latency_us=- bytes=0 picture=0x0"}));

  const auto failed = client::LatencyLog::Open((root.path() / "no" / "such.log").string());
  ASSERT_FALSE(failed);
  EXPECT_NE(failed.error().message.find("cannot write the latency log "), std::string::npos)
      << failed.error().message;
  EXPECT_EQ(failed.error().code, ENOENT);
}

}  // namespace
