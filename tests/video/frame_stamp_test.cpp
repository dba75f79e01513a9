#include "video/frame_stamp.h"

#include <vector>

#include <gtest/gtest.h>

namespace {

using video::BitmapInfoHeader;

struct Frame {
  BitmapInfoHeader h;
  std::vector<uint8_t> data;
};

Frame MakeFrame(int width, int height, int bits, uint8_t fill = 0x40) {
  Frame f;
  f.h.biWidth = width;
  f.h.biHeight = height;
  f.h.biBitCount = uint16_t(bits);
  const uint32_t stride = uint32_t((int64_t(width) * bits + 31) / 32 * 4);
  f.data.assign(size_t(stride) * uint32_t(height < 0 ? -height : height), fill);
  f.h.biSizeImage = uint32_t(f.data.size());
  return f;
}

struct Layout {
  int width, height, bits;
};

class StampLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(StampLayouts, ReadsBackWhatWasWritten) {
  const Layout l = GetParam();
  const video::FrameStamp stamps[] = {{0, 0},
                                      {1, 1},
                                      {0xFFFFFFFF, 0x7FFFFFFFFFFFFFFF},
                                      {123456, 1766400000123456},
                                      {0x80000001, -5}};
  for (const auto& s : stamps) {
    Frame f = MakeFrame(l.width, l.height, l.bits);
    ASSERT_TRUE(video::WriteStamp(f.h, f.data.data(), uint32_t(f.data.size()), s));
    auto read = video::ReadStamp(f.h, f.data.data(), uint32_t(f.data.size()));
    ASSERT_TRUE(read.has_value());
    EXPECT_EQ(*read, s);
  }
}

INSTANTIATE_TEST_SUITE_P(All, StampLayouts,
                         ::testing::Values(Layout{320, 240, 24}, Layout{256, 32, 24},
                                           Layout{257, 33, 24}, Layout{320, -240, 24},
                                           Layout{640, 480, 32}, Layout{1280, -720, 32}));

TEST(FrameStamp, SitsInThePicturesTopRows) {
  // Bottom-up: the top rows are the last in memory, so the first row stays untouched.
  Frame f = MakeFrame(320, 240, 24, 0x40);
  ASSERT_TRUE(video::WriteStamp(f.h, f.data.data(), uint32_t(f.data.size()), {7, 8}));
  const uint32_t stride = 960;
  for (int y = 0; y < 240 - video::kStampHeight; ++y)
    for (uint32_t x = 0; x < stride; ++x) ASSERT_EQ(f.data[y * stride + x], 0x40) << y;
  // The marker's first bit (0x5AC3 starts with 0) is a black block at the top-left corner.
  EXPECT_EQ(f.data[size_t(239) * stride], 0);
  EXPECT_EQ(f.data[size_t(239) * stride + 8 * 3], 255);
}

TEST(FrameStamp, ToleratesCodecNoise) {
  Frame f = MakeFrame(320, 240, 24);
  ASSERT_TRUE(video::WriteStamp(f.h, f.data.data(), uint32_t(f.data.size()), {99, 12345}));
  // Noise of up to +-60 on every byte, as a lossy codec leaves it.
  for (size_t i = 0; i < f.data.size(); ++i) {
    const int noise = int(i * 2654435761u >> 24) % 121 - 60;
    f.data[i] = uint8_t(std::clamp(int(f.data[i]) + noise, 0, 255));
  }
  auto read = video::ReadStamp(f.h, f.data.data(), uint32_t(f.data.size()));
  ASSERT_TRUE(read.has_value());
  EXPECT_EQ(read->frame_number, 99u);
  EXPECT_EQ(read->capture_time_us, 12345);
}

TEST(FrameStamp, RefusesFramesThatCannotCarryOne) {
  struct Case {
    const char* what;
    Layout layout;
    uint32_t compression;
    int size_cut;
  };
  const Case cases[] = {
      {"too narrow", {255, 240, 24}, 0, 0},
      {"too low", {320, 31, 24}, 0, 0},
      {"8-bit", {320, 240, 8}, 0, 0},
      {"16-bit", {320, 240, 16}, 0, 0},
      {"compressed", {320, 240, 24}, video::MakeFourCC('M', 'J', 'P', 'G'), 0},
      {"short buffer", {320, 240, 24}, 0, 1},
  };
  for (const auto& c : cases) {
    Frame f = MakeFrame(c.layout.width, c.layout.height, c.layout.bits);
    f.h.biCompression = c.compression;
    const uint32_t size = uint32_t(f.data.size()) - uint32_t(c.size_cut);
    EXPECT_FALSE(video::WriteStamp(f.h, f.data.data(), size, {1, 2})) << c.what;
    EXPECT_FALSE(video::ReadStamp(f.h, f.data.data(), size).has_value()) << c.what;
  }
  Frame f = MakeFrame(320, 240, 24);
  EXPECT_FALSE(video::ReadStamp(f.h, nullptr, uint32_t(f.data.size())).has_value());
}

TEST(FrameStamp, ADamagedStampIsNoStamp) {
  Frame f = MakeFrame(320, 240, 24);
  const uint32_t size = uint32_t(f.data.size());
  EXPECT_FALSE(video::ReadStamp(f.h, f.data.data(), size).has_value());  // never stamped
  ASSERT_TRUE(video::WriteStamp(f.h, f.data.data(), size, {5, 6}));
  // Flip one block of the frame number (block row 0, column 20): the CRC catches it.
  const uint32_t stride = 960;
  for (int y = 0; y < 8; ++y)
    for (int x = 20 * 8; x < 21 * 8; ++x)
      for (int c = 0; c < 3; ++c) {
        uint8_t& b = f.data[size_t(239 - y) * stride + size_t(x) * 3 + size_t(c)];
        b = uint8_t(255 - b);
      }
  EXPECT_FALSE(video::ReadStamp(f.h, f.data.data(), size).has_value());
}

TEST(FrameStamp, WallClockIsMicroseconds) {
  const int64_t t = video::WallClockMicros();
  EXPECT_GT(t, int64_t(1600000000) * 1000000);  // after 2020
  EXPECT_LT(t, int64_t(4100000000) * 1000000);
}

}  // namespace
