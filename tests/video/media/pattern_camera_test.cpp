// The test-pattern camera: its picture and stamp, raw and through MJPG at quality 5000, and
// its device behaviour (sizes, frame numbers, pace).
#include <atomic>
#include <mutex>

#include <gtest/gtest.h>

#include "capture_test_support.h"
#include "media/codec/codec_manager.h"
#include "media/codec/frame_compressor.h"

namespace {

using namespace capture_test;
using video::BitmapInfoHeader;

struct Size {
  int width, height;
};
constexpr Size kSizes[] = {{320, 240}, {640, 480}, {1280, 720}, {1920, 1080}};

TEST(PatternCamera, StampReadsBackRaw) {
  for (Size s : kSizes)
    for (uint32_t n : {0u, 1u, 99u, 123456u}) {
      const int64_t t = video::WallClockMicros();
      const auto data = PatternFrame(s.width, s.height, n, t);
      const BitmapInfoHeader h = video::Bgr24Header(s.width, s.height);
      const auto stamp = StampOf(&h, data.data());
      ASSERT_TRUE(stamp) << s.width << " frame " << n;
      EXPECT_EQ(stamp->frame_number, n);
      EXPECT_EQ(stamp->capture_time_us, t);
    }
}

TEST(PatternCamera, BarsMoveFromFrameToFrame) {
  const auto a = PatternFrame(320, 240, 10, 0);
  const auto b = PatternFrame(320, 240, 11, 0);
  // Row 100 from the top (bottom-up: row 139 in memory), below stamp and counter.
  const size_t row = size_t(239 - 100) * 960;
  EXPECT_NE(std::vector<uint8_t>(a.begin() + row, a.begin() + row + 960),
            std::vector<uint8_t>(b.begin() + row, b.begin() + row + 960));
}

// Compresses with MJPG at quality 5000 and decompresses again, as a receiver would.
class MjpgRoundTrip {
 public:
  std::vector<uint8_t> Run(const BitmapInfoHeader& h, const std::vector<uint8_t>& data,
                           BitmapInfoHeader* out_header) {
    if (!compressor_)
      compressor_ = video::FrameCompressor::Open(video::MakeFourCC('M', 'J', 'P', 'G'), 5000, 1);
    EXPECT_TRUE(compressor_);
    if (!compressor_) return {};
    EXPECT_EQ(compressor_->Compress(&h, data.data()), video::kIcErrOk);
    const BitmapInfoHeader* in = compressor_->format();
    auto decoder = video::CodecManager::Instance().LocateDecompressor(in);
    EXPECT_TRUE(decoder);
    if (!decoder) return {};
    std::vector<uint8_t> out_block(size_t(std::max(40, decoder->DecompressGetFormatSize(in))));
    auto* out = reinterpret_cast<BitmapInfoHeader*>(out_block.data());
    EXPECT_EQ(decoder->DecompressGetFormat(in, out), video::kIcErrOk);
    EXPECT_EQ(decoder->DecompressBegin(in, out), video::kIcErrOk);
    std::vector<uint8_t> pixels(video::FrameDataSize(*out));
    video::DecompressCall call;
    call.input = in;
    call.input_data = compressor_->data();
    call.output = out;
    call.output_data = pixels.data();
    call.output_capacity = uint32_t(pixels.size());
    EXPECT_EQ(decoder->Decompress(call), video::kIcErrOk);
    decoder->DecompressEnd();
    *out_header = *out;
    // The compressed frame really is smaller: the codec did its lossy work.
    EXPECT_LT(compressor_->size(), data.size() / 4);
    return pixels;
  }

 private:
  std::unique_ptr<video::FrameCompressor> compressor_;
};

TEST(PatternCamera, StampSurvivesMjpgAtQuality5000) {
  for (Size s : kSizes) {
    MjpgRoundTrip codec;
    for (uint32_t n = 0; n < 5; ++n) {
      const int64_t t = video::WallClockMicros();
      const auto data = PatternFrame(s.width, s.height, n * 1237, t);
      const BitmapInfoHeader h = video::Bgr24Header(s.width, s.height);
      BitmapInfoHeader decoded_header;
      const auto decoded = codec.Run(h, data, &decoded_header);
      ASSERT_FALSE(decoded.empty());
      EXPECT_NE(decoded, data);  // lossy
      const auto stamp = StampOf(&decoded_header, decoded.data());
      ASSERT_TRUE(stamp) << s.width << " frame " << n;
      EXPECT_EQ(stamp->frame_number, n * 1237);
      EXPECT_EQ(stamp->capture_time_us, t);
    }
  }
}

// Collects what a device hands out on its capture thread.
class CollectingSink : public video::FrameSink {
 public:
  bool WantsFrame() override {
    ++asked;
    return accept.load();
  }
  void Deliver(const BitmapInfoHeader& format, const uint8_t* data, uint32_t size) override {
    std::lock_guard lock(mutex);
    // The format handed with the frame is the one it was rendered in.
    EXPECT_EQ(format.biSizeImage, size);
    EXPECT_EQ(format.biSizeImage, video::Bgr24Header(format.biWidth, format.biHeight).biSizeImage);
    auto stamp = video::ReadStamp(format, data, size);
    EXPECT_TRUE(stamp);
    if (stamp) numbers.push_back(stamp->frame_number);
    widths.push_back(format.biWidth);
  }
  size_t count() {
    std::lock_guard lock(mutex);
    return numbers.size();
  }

  std::vector<int> widths;
  std::atomic<bool> accept{true};
  std::atomic<int> asked{0};
  std::mutex mutex;
  std::vector<uint32_t> numbers;
};

TEST(PatternCamera, OffersItsFourSizes) {
  video::PatternCamera device;
  EXPECT_EQ(device.Description(), "Testbild");
  const BitmapInfoHeader f = device.Format();
  EXPECT_EQ(f.biWidth, 320);
  EXPECT_EQ(f.biHeight, 240);
  EXPECT_EQ(f.biBitCount, 24);
  EXPECT_EQ(f.biCompression, 0u);
  const auto choices = device.SizeChoices();
  ASSERT_EQ(choices.size(), std::size(kSizes));
  for (size_t i = 0; i < std::size(kSizes); ++i) {
    EXPECT_EQ(choices[i].width, kSizes[i].width);
    EXPECT_EQ(choices[i].height, kSizes[i].height);
    EXPECT_TRUE(device.SetSize(choices[i]));
    EXPECT_EQ(device.Format().biWidth, kSizes[i].width);
    EXPECT_EQ(device.Format().biSizeImage, uint32_t(kSizes[i].width * kSizes[i].height * 3));
  }
  EXPECT_FALSE(device.SetSize({800, 600, 0, "800 x 600"}));
  EXPECT_EQ(device.Format().biWidth, 1920);
  EXPECT_TRUE(device.Settings().empty());
}

TEST(PatternCamera, NumbersTheFramesItHandsOut) {
  video::PatternCamera device;
  CollectingSink sink;
  ASSERT_TRUE(device.Start(&sink, 1));
  EXPECT_TRUE(device.running());
  ASSERT_TRUE(PumpUntil([&] { return sink.count() >= 3; }));
  // Frames nobody wants are not drawn and use up no number.
  sink.accept = false;
  const int asked = sink.asked;
  ASSERT_TRUE(PumpUntil([&] { return sink.asked >= asked + 3; }));
  sink.accept = true;
  const size_t before = sink.count();
  ASSERT_TRUE(PumpUntil([&] { return sink.count() >= before + 2; }));
  device.Stop();
  EXPECT_FALSE(device.running());
  const size_t total = sink.count();
  for (size_t i = 0; i < total; ++i) EXPECT_EQ(sink.numbers[i], uint32_t(i));
}

TEST(PatternCamera, RunsAtTwentyFivePerSecondOrSlowerInterval) {
  video::PatternCamera device;
  CollectingSink sink;
  const std::pair<int, int> cases[] = {{0, 40},  {1, 40},    {40, 40},
                                       {41, 41}, {100, 100}, {1000, 1000}};
  for (auto [interval, period] : cases) {
    ASSERT_TRUE(device.Start(&sink, interval));
    EXPECT_EQ(device.FramePeriodMs(), period) << interval;
  }
  device.Stop();
}

TEST(PatternCamera, SizeChangeWhileRunningRestartsWithTheNewSize) {
  video::PatternCamera device;
  CollectingSink sink;
  ASSERT_TRUE(device.Start(&sink, 1));
  ASSERT_TRUE(PumpUntil([&] { return sink.count() >= 1; }));
  ASSERT_TRUE(device.SetSize({640, 480, 0, ""}));
  EXPECT_TRUE(device.running());
  const size_t before = sink.count();
  ASSERT_TRUE(PumpUntil([&] { return sink.count() >= before + 2; }));
  device.Stop();
  EXPECT_EQ(sink.widths.front(), 320);
  EXPECT_EQ(sink.widths.back(), 640);
  // Numbers go on across the restart.
  for (size_t i = 0; i < sink.numbers.size(); ++i) EXPECT_EQ(sink.numbers[i], uint32_t(i));
}

}  // namespace
