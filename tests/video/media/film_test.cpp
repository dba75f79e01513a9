// Films: the AVI writer and the film reader, alone and behind the capture window's single-frame
// and sequence capture.
#include <fstream>
#include <map>
#include <mutex>

#include <gtest/gtest.h>

#include "capture_test_support.h"
#include "media/capture/capture_window.h"
#include "media/codec/frame_compressor.h"
#include "media/core/ffmpeg_log.h"
#include "media/film/film_reader.h"

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}
#include "support/temp_system_root.h"

namespace {

using namespace capture_test;
using video::BitmapInfoHeader;
using video::FilmReader;

// GoogleTest builds a new fixture, and with it a new root_, for each test; File only forms a path
// inside that root and creates nothing.
class FilmTest : public ::testing::Test {
 protected:
  std::filesystem::path File(const std::string& name) const { return root_.path() / name; }
  kit_test::TempSystemRoot root_;
};

TEST_F(FilmTest, UncompressedFramesComeBackExactly) {
  const auto path = File("plain.avi");
  ASSERT_TRUE(WritePatternFilm(path, 5, 1, 15));
  auto film = FilmReader::Open(path.string());
  ASSERT_TRUE(film);
  EXPECT_EQ(film->StreamFormat().biWidth, 320);
  EXPECT_EQ(film->StreamFormat().biHeight, 240);
  EXPECT_EQ(film->StreamFormat().biCompression, 0u);
  EXPECT_EQ(film->Start(), 0);
  for (int n = 0; n < 5; ++n) {
    const BitmapInfoHeader* frame = film->GetFrame(n);
    ASSERT_TRUE(frame) << n;
    EXPECT_EQ(frame->biSize, 40u);
    EXPECT_EQ(frame->biBitCount, 24);
    EXPECT_EQ(frame->biHeight, 240);  // bottom-up, like the frames written
    // The pixels follow the header in the same block, so the frame pointer alone gives access to
    // both.
    const auto* data = reinterpret_cast<const uint8_t*>(frame) + video::BitmapHeaderSize(*frame);
    const auto expected = PatternFrame(320, 240, uint32_t(n), 1000 + n);
    // The sizes must agree before the bytes are compared, since std::equal walks the expected
    // length through the returned data. A 320-pixel row takes 960 bytes and needs no padding, so a
    // frame has 230400 bytes.
    ASSERT_EQ(video::FrameDataSize(*frame), expected.size());
    EXPECT_TRUE(std::equal(expected.begin(), expected.end(), data)) << n;
  }
  EXPECT_EQ(film->GetFrame(5), nullptr);  // past the end
  EXPECT_EQ(film->GetFrame(6), nullptr);
  // Back to the start after the end, and to an earlier frame.
  for (int n : {0, 3, 1}) {
    // The order 0, 3, 1 makes the reader rewind after the end, skip forward over two frames and
    // then step back.
    const BitmapInfoHeader* frame = film->GetFrame(n);
    ASSERT_TRUE(frame) << n;
    // The pixels start 40 bytes in: a 24-bit frame has the plain header and no colour table.
    auto stamp = StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40);
    ASSERT_TRUE(stamp);
    EXPECT_EQ(stamp->frame_number, uint32_t(n));
  }
}

TEST_F(FilmTest, FramePeriodIsScaleOverRateCutTowardZero) {
  struct Case {
    uint32_t scale, rate;
    int period_ms;
  };
  // A period longer than an int holds is the longest one.
  const Case cases[] = {{1, 15, 66},  {1, 25, 40}, {1001, 30000, 33},
                        {1, 1, 1000}, {2, 3, 666}, {2000000000, 1, 2147483647}};
  for (const auto& c : cases) {
    const auto path = File("rate.avi");
    ASSERT_TRUE(WritePatternFilm(path, 2, c.scale, c.rate));
    auto film = FilmReader::Open(path.string());
    ASSERT_TRUE(film);
    EXPECT_EQ(film->FramePeriodMs(), c.period_ms) << c.scale << "/" << c.rate;
  }
}

TEST_F(FilmTest, MjpgFilmKeepsItsStamps) {
  const auto path = File("mjpg.avi");
  {
    // The window is gone before the film is opened, so the reader does not share the file with a
    // live capture.
    video::CaptureWindow window(nullptr, 0, 0, 360, 270);
    ASSERT_TRUE(window.DriverConnect(TestPatternIndex()));
    window.SetCompression({video::MakeFourCC('M', 'J', 'P', 'G'), 5000, 1});
    window.FileSetCaptureFile(path.string());
    for (int i = 0; i < 3; ++i) {  // three single-frame captures, each a file of its own
      ASSERT_TRUE(window.SingleFrameOpen());
      ASSERT_TRUE(window.SingleFrame());
      window.SingleFrameClose();
    }
  }
  auto film = FilmReader::Open(path.string());
  ASSERT_TRUE(film);
  // The stream format names the codec stored in the file, while the frame header checked below
  // describes the decoded picture.
  EXPECT_EQ(film->StreamFormat().biCompression, video::MakeFourCC('M', 'J', 'P', 'G'));
  const BitmapInfoHeader* frame = film->GetFrame(0);
  ASSERT_TRUE(frame);
  EXPECT_EQ(frame->biCompression, 0u);  // handed out decompressed
  // MJPG loses detail, so the pixels are not compared; the stamp must still be readable after the
  // round trip.
  EXPECT_TRUE(StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40));
  EXPECT_EQ(film->GetFrame(1), nullptr);  // the last single frame replaced the file
}

// A Matroska film of MJPG test-pattern frames at 15 frames a second, muxed directly.
bool WriteMatroskaFilm(const std::filesystem::path& path, int frames) {
  auto compressor = video::FrameCompressor::Open(video::MakeFourCC('M', 'J', 'P', 'G'), 7500, 1);
  if (!compressor) return false;
  AVFormatContext* out = nullptr;
  if (avformat_alloc_output_context2(&out, nullptr, "matroska", path.string().c_str()) < 0)
    return false;
  AVStream* st = avformat_new_stream(out, nullptr);
  st->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  st->codecpar->codec_id = AV_CODEC_ID_MJPEG;
  st->codecpar->width = 320;
  st->codecpar->height = 240;
  st->time_base = {1, 15};
  st->avg_frame_rate = {15, 1};
  bool ok = avio_open(&out->pb, path.string().c_str(), AVIO_FLAG_WRITE) >= 0 &&
            avformat_write_header(out, nullptr) >= 0;
  const video::BitmapInfoHeader h = video::Bgr24Header(320, 240);
  AVPacket* pkt = av_packet_alloc();
  for (int n = 0; ok && n < frames; ++n) {
    const auto data = PatternFrame(320, 240, uint32_t(n), 1000 + n);
    ok = compressor->Compress(&h, data.data()) == video::kIcErrOk &&
         av_new_packet(pkt, int(compressor->size())) >= 0;
    if (!ok) break;
    std::memcpy(pkt->data, compressor->data(), compressor->size());
    pkt->pts = pkt->dts = n;
    pkt->duration = 1;
    pkt->flags |= AV_PKT_FLAG_KEY;
    av_packet_rescale_ts(pkt, AVRational{1, 15}, st->time_base);
    ok = av_interleaved_write_frame(out, pkt) >= 0;
  }
  av_packet_free(&pkt);
  ok = ok && av_write_trailer(out) >= 0;
  avio_closep(&out->pb);
  avformat_free_context(out);
  return ok;
}

TEST_F(FilmTest, ReadsOtherContainersToo) {
  const auto path = File("film.mkv");
  ASSERT_TRUE(WriteMatroskaFilm(path, 4));
  auto film = FilmReader::Open(path.string());
  ASSERT_TRUE(film);
  // At 15 frames a second the period is 66.67 ms, cut to 66 just as for an AVI film with scale 1
  // and rate 15.
  EXPECT_EQ(film->FramePeriodMs(), 66);
  EXPECT_EQ(film->StreamFormat().biWidth, 320);
  for (int n = 0; n < 4; ++n) {
    const BitmapInfoHeader* frame = film->GetFrame(n);
    ASSERT_TRUE(frame) << n;
    auto stamp = StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40);
    ASSERT_TRUE(stamp) << n;
    EXPECT_EQ(stamp->frame_number, uint32_t(n));
  }
  EXPECT_EQ(film->GetFrame(4), nullptr);
}

// A film whose frames come in a format libswscale warns about (MJPEG's full-range YUV) sets
// its conversion up once, and FFmpeg's warnings reach standard error once a process.
TEST_F(FilmTest, FfmpegWarningsComeOnceNotPerFrame) {
  const auto path = File("warn.mkv");
  ASSERT_TRUE(WriteMatroskaFilm(path, 12));
  std::vector<std::string> printed;
  std::mutex printed_mutex;
  video::FfmpegLog::SetSink([&](const std::string& line) {
    std::lock_guard<std::mutex> lock(printed_mutex);
    printed.push_back(line);
  });
  const int level = av_log_get_level();
  av_log_set_level(AV_LOG_WARNING);  // as in a program that has chosen no codec
  for (int run = 0; run < 2; ++run) {
    auto film = FilmReader::Open(path.string());
    ASSERT_TRUE(film);
    for (int n = 0; n < 12; ++n) ASSERT_TRUE(film->GetFrame(n)) << n;
  }
  av_log_set_level(level);
  video::FfmpegLog::SetSink({});
  std::map<std::string, int> count;
  for (const std::string& line : printed) ++count[line.substr(line.find(']') + 1)];
  for (const auto& [line, n] : count) EXPECT_EQ(n, 1) << line;
  EXPECT_LE(printed.size(), 2u) << ::testing::PrintToString(printed);
}

TEST_F(FilmTest, UnreadableFilesOpenNothing) {
  EXPECT_EQ(FilmReader::Open(File("missing.avi").string()), nullptr);
  // The stream is a temporary that closes at the end of this statement, so the text is on disk
  // before the next line opens the file.
  std::ofstream(File("text.avi")) << "this is no film at all\n";
  EXPECT_EQ(FilmReader::Open(File("text.avi").string()), nullptr);
  EXPECT_EQ(FilmReader::Open(""), nullptr);
}

TEST_F(FilmTest, WriterRefusesWhatItCannotStore) {
  const BitmapInfoHeader plain = video::Bgr24Header(320, 240);
  EXPECT_EQ(video::AviWriter::Create(File("a.avi").string(), &plain, 0, 25), nullptr);
  EXPECT_EQ(video::AviWriter::Create(File("a.avi").string(), &plain, 1, 0), nullptr);
  EXPECT_EQ(video::AviWriter::Create((root_.path() / "no" / "dir.avi").string(), &plain, 1, 25),
            nullptr);
  BitmapInfoHeader unknown = plain;
  unknown.biCompression = video::MakeFourCC('Q', 'Q', 'Q', 'Q');
  EXPECT_EQ(video::AviWriter::Create(File("b.avi").string(), &unknown, 1, 25), nullptr);
}

// A sequence captured from the test pattern plays back frame for frame.
TEST_F(FilmTest, SequenceRoundTrip) {
  // The code 0 stores the frames uncompressed; the second pass covers the compressed path and
  // writes to the same file name.
  for (uint32_t fourcc : {0u, video::MakeFourCC('M', 'J', 'P', 'G')}) {
    const auto path = File("sequence.avi");
    {
      video::CaptureWindow window(nullptr, 0, 0, 360, 270);
      ASSERT_TRUE(window.DriverConnect(TestPatternIndex()));
      window.SetCompression({fourcc, 5000, 5});
      int frames = 0;
      window.SetCallbackFrame([&](video::CaptureWindow*, const video::VideoHdr&) { ++frames; });
      window.SetPreviewRate(1);
      window.SetPreview(true);
      window.FileSetCaptureFile(path.string());
      ASSERT_TRUE(window.Sequence());
      EXPECT_TRUE(window.capturing_sequence());
      // Frames arrive while events are pumped, so the test waits for eight callbacks instead of a
      // fixed time.
      ASSERT_TRUE(PumpUntil([&] { return frames >= 8; }));
      window.Stop();
      EXPECT_FALSE(window.capturing_sequence());
    }
    auto film = FilmReader::Open(path.string());
    ASSERT_TRUE(film) << fourcc;
    // The film runs at 25 frames a second, whatever preview rate was set above.
    EXPECT_EQ(film->FramePeriodMs(), 40);
    EXPECT_EQ(film->StreamFormat().biCompression, fourcc);
    int count = 0;
    // The stamp of the first stored frame is not known beforehand, so later ones are checked
    // relative to it: if the first is 3, the frame at count 2 must carry 5. A dropped, repeated or
    // swapped frame breaks this.
    std::optional<uint32_t> first;
    while (const BitmapInfoHeader* frame = film->GetFrame(count)) {
      auto stamp = StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40);
      ASSERT_TRUE(stamp) << count;
      if (!first) first = stamp->frame_number;
      // Every frame of the device is in the file, in order.
      EXPECT_EQ(stamp->frame_number, *first + uint32_t(count));
      ++count;
    }
    // The callback was in place before the sequence began, so a counted frame need not be in the
    // file; the limit allows for one such frame.
    EXPECT_GE(count, 7) << fourcc;
  }
}

}  // namespace
