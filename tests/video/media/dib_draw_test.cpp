// DIB drawing: every input layout gives the same picture, whole, in part and stretched.
#include <gtest/gtest.h>

#include <QPainter>

#include <string>

#include "dib_test_frames.h"
#include "media/codec/frame_compressor.h"
#include "media/show/dib_draw.h"

namespace {

using kit_test::DibPicture;
using kit_test::ExactPattern;
using kit_test::MakeDib;
using kit_test::MovingPattern;
using kit_test::Psnr;

// 16-bit frames hold 5 bits per component; drawing widens them by repeating the top bits.
QRgb Expected(int bits, int x, int y) {
  const QRgb c = ExactPattern(x, y);
  if (bits != 16) return c | 0xFF000000u;
  // The top three bits are copied into the three low ones, so the 5-bit range still reaches both
  // ends of 0 to 255: 248 (0xF8) becomes 255, 200 (0xC8) becomes 206 and 0 stays 0.
  auto widen = [](int v) { return (v & 0xF8) | (v >> 5); };
  return qRgb(widen(qRed(c)), widen(qGreen(c)), widen(qBlue(c)));
}

struct Layout {
  int bits;
  bool top_down;
};

// Each test runs once for every pairing of bit depth and row order listed below.
class DibDrawLayouts : public ::testing::TestWithParam<Layout> {};

TEST_P(DibDrawLayouts, ImageMatchesThePicture) {
  const auto [bits, top_down] = GetParam();
  // A width of 7 leaves padding in the rows of the 8, 16 and 24-bit frames: at 24 bits a row has
  // 21 bytes of pixels in a stride of 24. Code that took rows as tightly packed would fail here.
  const auto dib = MakeDib(7, 5, bits, top_down, ExactPattern);
  const QImage image = video::DibDraw::ToImage(dib.bmph(), dib.data.data());
  ASSERT_EQ(image.size(), QSize(7, 5));
  // The alpha byte is forced on in the value read, so the comparison depends on the colours alone.
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      EXPECT_EQ(image.pixel(x, y) | 0xFF000000u, Expected(bits, x, y)) << x << "," << y;
}

TEST_P(DibDrawLayouts, DrawsWholePartAndStretched) {
  const auto [bits, top_down] = GetParam();
  const auto dib = MakeDib(7, 5, bits, top_down, ExactPattern);
  QImage canvas(30, 20, QImage::Format_RGB32);
  canvas.fill(Qt::black);
  {
    QPainter p(&canvas);
    ASSERT_TRUE(video::DibDraw::Draw(p, QRect(1, 2, 7, 5), dib.bmph(), dib.data.data(), QRect()));
    // The part from (2, 1), 3 x 2 frame pixels, at (10, 0).
    ASSERT_TRUE(video::DibDraw::Draw(p, QRect(10, 0, 3, 2), dib.bmph(), dib.data.data(),
                                     QRect(2, 1, 3, 2)));
    // The whole frame twice as large at (0, 8).
    ASSERT_TRUE(video::DibDraw::Draw(p, QRect(0, 8, 14, 10), dib.bmph(), dib.data.data(), QRect()));
  }
  for (int y = 0; y < 5; ++y)
    for (int x = 0; x < 7; ++x)
      ASSERT_EQ(canvas.pixel(1 + x, 2 + y), Expected(bits, x, y)) << x << "," << y;
  for (int y = 0; y < 2; ++y)
    for (int x = 0; x < 3; ++x)
      ASSERT_EQ(canvas.pixel(10 + x, y), Expected(bits, 2 + x, 1 + y)) << x << "," << y;
  for (int y = 0; y < 10; ++y)
    for (int x = 0; x < 14; ++x)
      ASSERT_EQ(canvas.pixel(x, 8 + y), Expected(bits, x / 2, y / 2)) << x << "," << y;
  // Outside the targets nothing was touched.
  EXPECT_EQ(canvas.pixel(0, 0), 0xFF000000u);
  EXPECT_EQ(canvas.pixel(29, 19), 0xFF000000u);
}

INSTANTIATE_TEST_SUITE_P(All, DibDrawLayouts,
                         ::testing::Values(Layout{8, false}, Layout{8, true}, Layout{16, false},
                                           Layout{16, true}, Layout{24, false}, Layout{24, true},
                                           Layout{32, false}, Layout{32, true}),
                         [](const auto& info) {
                           return std::to_string(info.param.bits) +
                                  (info.param.top_down ? "TopDown" : "BottomUp");
                         });

TEST(DibDraw, RefusesWhatItCannotDraw) {
  auto dib = MakeDib(4, 4, 24, false, ExactPattern);
  QImage canvas(8, 8, QImage::Format_RGB32);
  QPainter p(&canvas);
  EXPECT_FALSE(video::DibDraw::Draw(p, QRect(0, 0, 4, 4), dib.bmph(), nullptr, QRect()));
  EXPECT_FALSE(video::DibDraw::Draw(p, QRect(0, 0, 4, 4), nullptr, dib.data.data(), QRect()));
  for (auto change : std::initializer_list<void (*)(video::BitmapInfoHeader*)>{
           [](video::BitmapInfoHeader* b) {
             b->biCompression = video::MakeFourCC('M', 'J', 'P', 'G');
           },
           [](video::BitmapInfoHeader* b) { b->biBitCount = 4; },
           [](video::BitmapInfoHeader* b) { b->biWidth = 0; },
           [](video::BitmapInfoHeader* b) { b->biHeight = 0; },
           [](video::BitmapInfoHeader* b) { b->biWidth = 1 << 20; },
           [](video::BitmapInfoHeader* b) { b->biSize = 12; }}) {
    auto copy = dib;
    change(reinterpret_cast<video::BitmapInfoHeader*>(copy.header.data()));
    EXPECT_FALSE(
        video::DibDraw::Draw(p, QRect(0, 0, 4, 4), copy.bmph(), copy.data.data(), QRect()));
    EXPECT_TRUE(video::DibDraw::ToImage(copy.bmph(), copy.data.data()).isNull());
  }
}

TEST(DibDraw, EightBitWithoutTableIsGrey) {
  auto dib = MakeDib(4, 1, 8, true, [](int x, int) { return qRgb(x * 10, x * 10, x * 10); });
  // Same pixel indices, but no colour table in the header block.
  auto* h = reinterpret_cast<video::BitmapInfoHeader*>(dib.header.data());
  // With no colours declared, the index itself is the grey level: index 64 must give (64, 64, 64).
  h->biClrUsed = 0;
  dib.header.resize(sizeof(video::BitmapInfoHeader));
  // Four 8-bit pixels fill a 4-byte row exactly, so these bytes are the whole frame with no
  // padding.
  dib.data = {0, 64, 128, 255};
  const QImage image = video::DibDraw::ToImage(dib.bmph(), dib.data.data());
  ASSERT_FALSE(image.isNull());
  EXPECT_EQ(image.pixel(1, 0), qRgb(64, 64, 64));
  EXPECT_EQ(image.pixel(3, 0), qRgb(255, 255, 255));
}

// A compressed DIB is decompressed and drawn, as DrawDib did: every frame of a moving
// sequence, key frame and the difference frames after it, shows its own picture, by ToImage,
// by Draw, and again by a repaint of the same frame.
class DibDrawCompressed : public ::testing::TestWithParam<const char*> {};

TEST_P(DibDrawCompressed, EveryFrameOfTheStreamShowsItsPicture) {
  const char* code = GetParam();
  auto compressor =
      video::FrameCompressor::Open(video::MakeFourCC(code[0], code[1], code[2], code[3]), 9000, 15);
  ASSERT_TRUE(compressor) << code << " has no encoder here";
  constexpr int kWidth = 64, kHeight = 48;
  for (int frame = 0; frame < 6; ++frame) {
    const auto dib = MakeDib(kWidth, kHeight, 24, false, MovingPattern(frame));
    const QImage original = DibPicture(dib.bmph(), dib.data.data());
    ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), video::kIcErrOk) << frame;
    // H264 makes difference frames after its first; MJPG only key frames.
    EXPECT_EQ(compressor->key_frame(), frame == 0 || std::string(code) == "MJPG")
        << code << " frame " << frame;
    // The frame as a receiver has it: the compressed format with this frame's byte count.
    std::vector<uint8_t> header(
        reinterpret_cast<const uint8_t*>(compressor->format()),
        reinterpret_cast<const uint8_t*>(compressor->format()) + compressor->format_size());
    auto* h = reinterpret_cast<video::BitmapInfoHeader*>(header.data());
    h->biSizeImage = compressor->size();
    const std::vector<uint8_t> bytes(compressor->data(), compressor->data() + compressor->size());
    ASSERT_NE(h->biCompression, video::kBiRgb);

    const QImage image = video::DibDraw::ToImage(h, bytes.data());
    ASSERT_EQ(image.size(), QSize(kWidth, kHeight)) << code << " frame " << frame;
    EXPECT_GT(Psnr(image, original), 28.0) << code << " frame " << frame;

    QImage canvas(kWidth, kHeight, QImage::Format_RGB32);
    for (int pass = 0; pass < 2; ++pass) {  // the second pass is a repaint of the same frame
      canvas.fill(Qt::black);
      QPainter p(&canvas);
      ASSERT_TRUE(video::DibDraw::Draw(p, canvas.rect(), h, bytes.data(), QRect()))
          << code << " frame " << frame << " pass " << pass;
      p.end();
      EXPECT_GT(Psnr(canvas, original), 28.0) << code << " frame " << frame << " pass " << pass;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Codecs, DibDrawCompressed, ::testing::Values("MJPG", "H264"));

// Bytes that are no frame of the codec draw nothing and leave the picture alone.
TEST(DibDraw, CompressedGarbageDrawsNothing) {
  video::BitmapInfoHeader h;
  h.biWidth = 16;
  h.biHeight = 16;
  h.biBitCount = 24;
  h.biCompression = video::MakeFourCC('M', 'J', 'P', 'G');
  const std::vector<uint8_t> bytes(200, 0x5A);
  h.biSizeImage = uint32_t(bytes.size());
  QImage canvas(16, 16, QImage::Format_RGB32);
  canvas.fill(Qt::white);
  QPainter p(&canvas);
  EXPECT_FALSE(video::DibDraw::Draw(p, canvas.rect(), &h, bytes.data(), QRect()));
  p.end();
  EXPECT_EQ(canvas.pixel(8, 8), qRgb(255, 255, 255));
  EXPECT_TRUE(video::DibDraw::ToImage(&h, bytes.data()).isNull());
}

}  // namespace
