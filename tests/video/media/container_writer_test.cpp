// Films in Matroska and MP4: what the container writer stores, as FFmpeg's own ffprobe and our
// film reader see it, and what it refuses.
#include <filesystem>

#include <gtest/gtest.h>

#include "capture_test_support.h"
#include "media/capture/capture_window.h"
#include "media/codec/frame_compressor.h"
#include "media/film/container_writer.h"
#include "media/film/film_reader.h"
#include "media/film/film_writer_factory.h"
#include "support/ffmpeg_tools.h"
#include "support/temp_system_root.h"

namespace {

using namespace capture_test;
using video::BitmapInfoHeader;
using video::MakeFourCC;

constexpr int kFrames = 6;

// Writes kFrames test-pattern frames numbered from 0 at 15 frames a second, through the
// compressor for `fourcc` (0: uncompressed), the way a capture sequence does.
bool WriteFilm(const std::filesystem::path& path, uint32_t fourcc) {
  const BitmapInfoHeader h = video::Bgr24Header(320, 240);
  std::unique_ptr<video::FrameCompressor> compressor;
  if (fourcc != 0) {
    compressor = video::FrameCompressor::Open(fourcc, 7500, 3);
    if (!compressor) return false;
  }
  std::unique_ptr<video::FilmWriter> writer;
  if (!compressor) {
    writer = video::CreateFilmWriter(path.string(), &h, 1, 15);
    if (!writer) return false;
  }
  for (int n = 0; n < kFrames; ++n) {
    const auto data = PatternFrame(320, 240, uint32_t(n), 1000 + n);
    if (!compressor) {
      if (!writer->WriteFrame(data.data(), uint32_t(data.size()), true)) return false;
      continue;
    }
    if (compressor->Compress(&h, data.data()) != video::kIcErrOk) return false;
    if (!writer) writer = video::CreateFilmWriter(path.string(), compressor->format(), 1, 15);
    if (!writer ||
        !writer->WriteFrame(compressor->data(), compressor->size(), compressor->key_frame()))
      return false;
  }
  return writer && writer->frames() == kFrames && writer->Close();
}

class ContainerWriterTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const std::string& name) const { return root_.path() / name; }
  kit_test::TempSystemRoot root_;
};

TEST_F(ContainerWriterTest, TheNameChoosesTheContainer) {
  const struct {
    const char* name;
    const char* container;  // nullptr: AVI as before
  } cases[] = {{"a.mkv", "matroska"},  {"A.MKV", "matroska"}, {"dir/b.mp4", "mp4"},
               {"c.Mp4", "mp4"},       {"d.avi", nullptr},    {".mkv", nullptr},
               {"e.mkv.avi", nullptr}, {"f", nullptr}};
  for (const auto& c : cases) {
    const char* got = video::ContainerWriter::ContainerFor(c.name);
    EXPECT_EQ(got ? std::string(got) : "", c.container ? std::string(c.container) : "") << c.name;
  }
}

// Each codec's frames are copied into the container: ffprobe and ffmpeg read the stream, our
// reader gives every frame back with its stamp and the capture's frame period.
TEST_F(ContainerWriterTest, FilmsKeepFramesStampsAndRate) {
  if (!kit_test::HaveTool("ffprobe") || !kit_test::HaveTool("ffmpeg"))
    GTEST_SKIP() << "ffprobe/ffmpeg are not installed (tools/install-deps.sh installs ffmpeg)";
  const struct {
    const char* file;
    uint32_t fourcc;
    const char* codec_name;
  } cases[] = {
      {"raw.mkv", 0, "rawvideo"},
      {"mjpg.mkv", MakeFourCC('M', 'J', 'P', 'G'), "mjpeg"},
      {"h264.mkv", MakeFourCC('H', '2', '6', '4'), "h264"},
      {"vp8.mkv", MakeFourCC('V', 'P', '8', '0'), "vp8"},
      {"mjpg.mp4", MakeFourCC('M', 'J', 'P', 'G'), "mjpeg"},
      {"h264.mp4", MakeFourCC('H', '2', '6', '4'), "h264"},
      {"fmp4.mp4", MakeFourCC('F', 'M', 'P', '4'), "mpeg4"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = File(c.file);
    ASSERT_TRUE(WriteFilm(path, c.fourcc));
    auto probe = kit_test::ProbeVideo(path.string());
    EXPECT_EQ(probe["codec_name"], c.codec_name);
    EXPECT_EQ(probe["width"], "320");
    EXPECT_EQ(probe["height"], "240");
    EXPECT_EQ(probe["avg_frame_rate"], "15/1");
    EXPECT_EQ(probe["nb_read_frames"], std::to_string(kFrames));
    // FFmpeg's own decoder sees the pictures upright, every frame in order.
    EXPECT_EQ(kit_test::DecodedStamps(path.string(), 320, 240),
              (std::vector<int64_t>{0, 1, 2, 3, 4, 5}));

    auto film = video::FilmReader::Open(path.string());
    ASSERT_TRUE(film);
    EXPECT_EQ(film->FramePeriodMs(), 66);
    EXPECT_EQ(film->StreamFormat().biCompression, c.fourcc);
    for (int n = 0; n < kFrames; ++n) {
      const BitmapInfoHeader* frame = film->GetFrame(n);
      ASSERT_TRUE(frame) << n;
      auto stamp = StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40);
      ASSERT_TRUE(stamp) << n;
      EXPECT_EQ(stamp->frame_number, uint32_t(n));
      EXPECT_EQ(stamp->capture_time_us, 1000 + n);
    }
    EXPECT_EQ(film->GetFrame(kFrames), nullptr);
  }
}

TEST_F(ContainerWriterTest, RefusesWhatTheContainerCannotHold) {
  const BitmapInfoHeader plain = video::Bgr24Header(320, 240);
  // MP4 holds no uncompressed video.
  EXPECT_EQ(video::CreateFilmWriter(File("raw.mp4").string(), &plain, 1, 15), nullptr);
  EXPECT_EQ(video::CreateFilmWriter(File("a.mkv").string(), &plain, 0, 15), nullptr);
  EXPECT_EQ(video::CreateFilmWriter(File("a.mkv").string(), &plain, 1, 0), nullptr);
  EXPECT_EQ(video::CreateFilmWriter((root_.path() / "no" / "dir.mkv").string(), &plain, 1, 15),
            nullptr);
  BitmapInfoHeader unknown = plain;
  unknown.biCompression = MakeFourCC('Q', 'Q', 'Q', 'Q');
  EXPECT_EQ(video::CreateFilmWriter(File("b.mp4").string(), &unknown, 1, 15), nullptr);
  EXPECT_EQ(video::ContainerWriter::Create(File("c.avi").string(), &plain, 1, 15), nullptr);
}

// A capture sequence named .mkv or .mp4 holds every device frame in order. MP4 holds no
// uncompressed video, so without a chosen compression it records H.264.
TEST_F(ContainerWriterTest, CaptureSequencesIntoMatroskaAndMp4) {
  const struct {
    const char* file;
    uint32_t chosen;  // the compression dialog's choice, 0 for none
    uint32_t fourcc;  // what the file holds
  } cases[] = {{"sequence.mkv", MakeFourCC('M', 'J', 'P', 'G'), MakeFourCC('M', 'J', 'P', 'G')},
               {"sequence.mp4", MakeFourCC('H', '2', '6', '4'), MakeFourCC('H', '2', '6', '4')},
               {"plain.mp4", 0, MakeFourCC('H', '2', '6', '4')}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    const auto path = File(c.file);
    {
      video::CaptureWindow window(nullptr, 0, 0, 360, 270);
      ASSERT_TRUE(window.DriverConnect(TestPatternIndex()));
      window.SetCompression({c.chosen, 5000, 5});
      int frames = 0;
      window.SetCallbackFrame([&](video::CaptureWindow*, const video::VideoHdr&) { ++frames; });
      window.SetPreviewRate(1);
      window.SetPreview(true);
      window.FileSetCaptureFile(path.string());
      ASSERT_TRUE(window.Sequence());
      ASSERT_TRUE(PumpUntil([&] { return frames >= 6; }));
      window.Stop();
    }
    auto film = video::FilmReader::Open(path.string());
    ASSERT_TRUE(film);
    EXPECT_EQ(film->FramePeriodMs(), 40);
    EXPECT_EQ(film->StreamFormat().biCompression, c.fourcc);
    int count = 0;
    std::optional<uint32_t> previous;
    while (const BitmapInfoHeader* frame = film->GetFrame(count)) {
      auto stamp = StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40);
      ASSERT_TRUE(stamp) << count;
      if (previous) {
        EXPECT_EQ(stamp->frame_number, *previous + 1);
      }
      previous = stamp->frame_number;
      ++count;
    }
    EXPECT_GE(count, 3);
  }
}

}  // namespace
