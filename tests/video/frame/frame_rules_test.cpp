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

// Uncompressed rows are padded to four bytes: 175 pixels of 24 bits take 525 bytes, padded to 528,
// and ten rows give 5280. At one bit, 33 pixels need two four-byte units, so 8. A compressed
// format returns biSizeImage as it stands, even with no width or height.
TEST(FrameRulesTest, FrameDataSize) {
  struct Case {
    BitmapInfoHeader h;
    uint32_t size;
  } cases[] = {
      {Header(175, 10, 24), 5280},     // rows of 525 bytes take 528
      {Header(320, 240, 24), 230400},
      {Header(320, -240, 24), 230400},  // top-down counts like bottom-up
      {Header(175, -10, 24), 5280},
      {Header(3, 2, 8), 8},
      {Header(33, 1, 1), 8},
      {Header(640, 480, 24, video::MakeFourCC('M', 'J', 'P', 'G'), 12345), 12345},
      {Header(0, 0, 0, video::MakeFourCC('c', 'v', 'i', 'd'), 77), 77},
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

// The lowest byte is the first letter: 0x63646976 holds 0x76, 0x69, 0x64, 0x63 from the bottom up,
// which reads "vidc".
TEST(FrameRulesTest, FourCCText) {
  EXPECT_EQ(video::FourCCText(0x63646976), "vidc");
  EXPECT_EQ(video::FourCCText(0), "");
  EXPECT_EQ(video::FourCCText(0x00006463), "cd");  // third byte 0 ends the text
  EXPECT_EQ(video::FourCCText(video::MakeFourCC('M', 'J', 'P', 'G')), "MJPG");
}

}  // namespace
