// Size and name rules of bitmap headers.
#include <gtest/gtest.h>

#include "frame/frame_rules.h"

namespace {

using video::BitmapInfoHeader;

// Leaves biSize alone, so it keeps the structure's own initial value, which the header size test
// below expects to count as 40.
BitmapInfoHeader Header(int32_t w, int32_t h, uint16_t bits, uint32_t compression = 0,
                        uint32_t size_image = 0, uint32_t clr_used = 0) {
  BitmapInfoHeader b;
  b.biWidth = w;
  b.biHeight = h;
  b.biBitCount = bits;
  b.biCompression = compression;
  b.biSizeImage = size_image;
  b.biClrUsed = clr_used;
  return b;
}

TEST(FrameRulesTest, FrameDataSize) {
  struct Case {
    BitmapInfoHeader h;
    uint64_t size;
  } cases[] = {
      {Header(175, 10, 24), 5280},  // rows of 525 bytes take 528
      {Header(320, 240, 24), 230400},
      {Header(320, -240, 24), 230400},  // top-down counts like bottom-up
      {Header(175, -10, 24), 5280},
      {Header(3, 2, 8), 8},
      {Header(33, 1, 1), 8},
      {Header(640, 480, 24, video::MakeFourCC('M', 'J', 'P', 'G'), 12345), 12345},
      {Header(0, 0, 0, video::MakeFourCC('c', 'v', 'i', 'd'), 77), 77},
      // Claims beyond 32 bits stay what they claim instead of wrapping to a small size.
      {Header(65536, 65536, 8), uint64_t(1) << 32},
      {Header(INT32_MAX, 1, 32), uint64_t(INT32_MAX) * 4},
      {Header(1, INT32_MIN, 8), uint64_t(4) << 31},
  };
  for (const auto& c : cases)
    EXPECT_EQ(video::FrameDataSize(c.h), c.size) << c.h.biWidth << "x" << c.h.biHeight;
}

// A colour entry takes 4 bytes, so 256 used colours give 40 + 256 * 4 = 1064.
TEST(FrameRulesTest, BitmapHeaderSizeCountsOnlyUsedColours) {
  EXPECT_EQ(video::BitmapHeaderSize(Header(8, 8, 8)), 40u);  // no table at 8 bits when 0 used
  EXPECT_EQ(video::BitmapHeaderSize(Header(8, 8, 8, 0, 0, 256)), 1064u);
  BitmapInfoHeader codec_data = Header(8, 8, 24);
  // Stands for a header followed by four bytes of codec data; the size must come from biSize and
  // not from a fixed 40.
  codec_data.biSize = 44;
  EXPECT_EQ(video::BitmapHeaderSize(codec_data), 44u);
}

TEST(FrameRulesTest, AcceptableFrame) {
  const uint32_t mjpg = video::MakeFourCC('M', 'J', 'P', 'G');
  struct Case {
    BitmapInfoHeader h;
    uint64_t data_size;
    bool acceptable;
  } cases[] = {
      {Header(640, 480, 24), 921600, true},
      {Header(640, -480, 32), 1228800, true},
      {Header(3, 2, 8, 0, 0, 256), 8, true},
      {Header(8192, 8192, 16), uint64_t(8192) * 8192 * 2, true},
      {Header(640, 480, 24), 921599, false},  // data size other than the header implies
      {Header(640, 480, 24), 921601, false},
      {Header(8193, 1, 8), 8196, false},  // beyond the codec limit
      {Header(1, 8193, 8), 4 * 8193, false},
      {Header(1, -8193, 8), 4 * 8193, false},
      {Header(16384, 16384, 8), 0, false},
      {Header(65536, 65536, 8), 0, false},
      {Header(INT32_MAX, 1, 8), 0, false},
      {Header(8, INT32_MIN, 8), 0, false},
      {Header(0, 8, 24), 0, false},
      {Header(-8, 8, 24), 96, false},
      {Header(8, 0, 24), 0, false},
      {Header(8, 8, 1), 32, false},  // bit counts no view draws
      {Header(8, 8, 4), 32, false},
      {Header(8, 8, 15), 128, false},
      {Header(8, 8, 0), 0, false},
      {Header(3, 2, 8, 0, 0, 257), 8, false},  // more colours than 8 bits have
      {Header(640, 480, 24, mjpg, 5000), 5000, true},
      {Header(640, 480, 12, mjpg, 5000), 5000, true},  // a codec's own bit count
      {Header(640, 480, 24, mjpg, 5000), 4999, false},
      {Header(640, 480, 33, mjpg, 5000), 5000, false},
      {Header(16384, 16384, 24, mjpg, 49), 49, false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(video::AcceptableFrame(c.h, c.data_size), c.acceptable)
        << c.h.biWidth << "x" << c.h.biHeight << "x" << c.h.biBitCount << " " << c.data_size;
    if (c.acceptable) {
      EXPECT_TRUE(video::AcceptableFormat(c.h));
    }
  }
  BitmapInfoHeader short_header = Header(8, 8, 24);
  short_header.biSize = 39;
  EXPECT_FALSE(video::AcceptableFormat(short_header));
}

// The lowest byte is the first letter: 0x63646976 holds 0x76, 0x69, 0x64, 0x63 from the bottom up,
// which reads "vidc".
TEST(FrameRulesTest, FourCCText) {
  EXPECT_EQ(video::FourCCText(0x63646976), "vidc");
  EXPECT_EQ(video::FourCCText(0), "");
  EXPECT_EQ(video::FourCCText(0x00006463), "cd");  // third byte 0 ends the text
  EXPECT_EQ(video::FourCCText(video::MakeFourCC('M', 'J', 'P', 'G')), "MJPG");
}

}  // namespace
