// The codec manager and the FFmpeg driver against the real libavcodec codecs.
#include <gtest/gtest.h>

#include <cstring>

#include "dib_test_frames.h"
#include "frame/frame_rules.h"
#include "media/codec/codec_manager.h"
#include "media/codec/four_cc.h"
#include "media/codec/frame_compressor.h"
#include "media/show/dib_draw.h"

namespace {

using video::CodecManager;
using video::CodecMode;
using video::MakeFourCC;
using video::SameFourCC;

uint32_t Code(const char* s) {
  return MakeFourCC(s[0], s[1], s[2], s[3]);
}

// Decodes with the step protocol and gives the picture.
class Decoder {
 public:
  QImage Decode(const video::BitmapInfoHeader* format, const uint8_t* data, uint32_t size) {
    std::vector<uint8_t> in(format->biSize);
    std::memcpy(in.data(), format, format->biSize);
    auto* h = reinterpret_cast<video::BitmapInfoHeader*>(in.data());
    h->biSizeImage = size;
    if (!codec_) {
      codec_ = CodecManager::Instance().LocateDecompressor(h);
      if (!codec_) return {};
      EXPECT_EQ(codec_->DecompressGetFormatSize(h), 40);
      EXPECT_EQ(codec_->DecompressGetFormat(h, &out_), 0);
      EXPECT_EQ(out_.biBitCount, 24);
      EXPECT_GT(out_.biHeight, 0);  // bottom-up
      EXPECT_EQ(codec_->DecompressBegin(h, &out_), 0);
      pixels_.resize(video::FrameDataSize(out_));
    }
    video::DecompressCall call;
    call.input = h;
    call.input_data = data;
    call.output = &out_;
    call.output_data = pixels_.data();
    call.output_capacity = uint32_t(pixels_.size());
    if (codec_->Decompress(call) != 0) return {};
    return kit_test::DibPicture(&out_, pixels_.data());
  }

 private:
  std::unique_ptr<video::CodecInstance> codec_;
  video::BitmapInfoHeader out_;
  std::vector<uint8_t> pixels_;
};

TEST(CodecManager, ListsTheOfferedCompressors) {
  std::vector<std::string> codes;
  for (const auto& c : CodecManager::Instance().Compressors())
    codes.push_back(video::FourCCText(c.fourcc));
  for (const char* expected : {"MJPG", "H264", "VP80", "VP90", "FMP4", "XVID", "DIVX", "msvc",
                               "CRAM", "HFYU", "FFV1", "cvid"})
    EXPECT_NE(std::find(codes.begin(), codes.end(), expected), codes.end()) << expected;
  EXPECT_EQ(std::find(codes.begin(), codes.end(), "IV32"), codes.end());
}

TEST(CodecManager, CodesCompareWithoutCase) {
  for (const char* code : {"mjpg", "Mjpg", "h264", "MSVC", "vp80", "Cvid", "xvid"}) {
    auto codec = CodecManager::Instance().Open(Code(code), CodecMode::kCompress);
    ASSERT_TRUE(codec) << code;
    EXPECT_TRUE(SameFourCC(codec->Info().fourcc, Code(code))) << code;
  }
  EXPECT_FALSE(CodecManager::Instance().Open(Code("zzzz"), CodecMode::kCompress));
}

TEST(CodecManager, DecodesEveryRiffCodeItKnows) {
  // Indeo 3 decodes but does not encode; so do many others under their AVI codes.
  EXPECT_TRUE(CodecManager::Instance().Open(Code("iv32"), CodecMode::kDecompress));
  EXPECT_FALSE(CodecManager::Instance().Open(Code("iv32"), CodecMode::kCompress));
  const auto decoders = CodecManager::Instance().Decompressors();
  EXPECT_GT(decoders.size(), 50u);
  for (const char* code : {"IV32", "MJPG", "H264", "cvid", "WMV3"})
    EXPECT_TRUE(CodecManager::Instance().Find(Code(code), CodecMode::kDecompress)) << code;
  // Codes that AVI files spell in mixed case open in any spelling.
  for (const char* code : {"AVRn", "avrn", "AVRN", "VMnc", "vmnc", "VMNC", "xxan", "XXAN"})
    EXPECT_TRUE(CodecManager::Instance().Open(Code(code), CodecMode::kDecompress)) << code;
}

TEST(CodecManager, LibavcodecEncodersKeepTheirOwnReferences) {
  for (const auto& c : CodecManager::Instance().Compressors()) {
    EXPECT_TRUE(c.flags & video::kVidcfTemporal) << c.name;
    EXPECT_TRUE(c.flags & video::kVidcfFastTemporalC) << c.name;
  }
  EXPECT_TRUE(CodecManager::Instance().Find(Code("MJPG"), CodecMode::kCompress)->flags &
              video::kVidcfQuality);
  EXPECT_FALSE(CodecManager::Instance().Find(Code("HFYU"), CodecMode::kCompress)->flags &
               video::kVidcfQuality);
}

struct RoundTrip {
  const char* code;
  int frames;
  double min_psnr;
};

class CodecRoundTrip : public ::testing::TestWithParam<RoundTrip> {};

// Every encoder, fed each input layout, gives frames its decoder turns back into the picture.
TEST_P(CodecRoundTrip, EncodeDecode) {
  const RoundTrip& p = GetParam();
  struct In {
    int bits;
    bool top_down;
  };
  for (In in : {In{24, false}, In{32, true}, In{16, false}, In{8, true}}) {
    if (p.frames == 1 && in.bits != 24) continue;  // Cinepak is slow: one frame, one layout
    auto compressor = video::FrameCompressor::Open(Code(p.code), 9000, 3);
    ASSERT_TRUE(compressor);
    Decoder decoder;
    for (int f = 0; f < p.frames; ++f) {
      // 8-bit frames hold at most 256 colours: a coarse version of the picture.
      auto pattern = kit_test::MovingPattern(f);
      kit_test::ColorAt colour = in.bits == 8 ? kit_test::ColorAt([&](int x, int y) {
        QRgb c = pattern(x, y);
        return qRgb(qRed(c) & 0xC0, qGreen(c) & 0xE0, qBlue(c) & 0xE0);
      })
                                              : pattern;
      const auto dib = kit_test::MakeDib(64, 48, in.bits, in.top_down, colour);
      ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), 0) << p.code << " frame " << f;
      if (f % 3 == 0) {
        EXPECT_TRUE(compressor->key_frame()) << p.code << " frame " << f;
      }
      const QImage out =
          decoder.Decode(compressor->format(), compressor->data(), compressor->size());
      ASSERT_FALSE(out.isNull()) << p.code << " frame " << f;
      const double psnr = kit_test::Psnr(out, kit_test::DibPicture(dib.bmph(), dib.data.data()));
      // The 8-bit picture has hard steps between its few colours, which lossy codecs blur.
      EXPECT_GT(psnr, in.bits == 8 && p.min_psnr < 40 ? p.min_psnr - 8 : p.min_psnr)
          << p.code << " bits " << in.bits << " frame " << f;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(Real, CodecRoundTrip,
                         ::testing::Values(RoundTrip{"MJPG", 4, 30}, RoundTrip{"H264", 4, 30},
                                           RoundTrip{"VP80", 4, 28}, RoundTrip{"VP90", 4, 28},
                                           RoundTrip{"FMP4", 4, 28}, RoundTrip{"XVID", 2, 28},
                                           RoundTrip{"DIVX", 2, 28}, RoundTrip{"msvc", 4, 27},
                                           RoundTrip{"CRAM", 2, 27}, RoundTrip{"HFYU", 3, 98},
                                           RoundTrip{"FFV1", 3, 98}, RoundTrip{"cvid", 1, 28}),
                         [](const auto& info) { return std::string(info.param.code); });

// A requested key frame is one, and inter-frame codecs code the frames between as
// differences.
TEST(CodecKeyFrames, KeyFramesWhereAsked) {
  for (const char* code : {"H264", "VP80", "VP90", "FMP4", "msvc"}) {
    auto compressor = video::FrameCompressor::Open(Code(code), 7500, 3);
    ASSERT_TRUE(compressor);
    for (int f = 0; f < 7; ++f) {
      // A still picture: every codec could skip all of it between key frames.
      const auto dib = kit_test::MakeDib(64, 48, 24, false, kit_test::MovingPattern(0));
      ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), 0);
      EXPECT_EQ(compressor->key_frame(), f % 3 == 0) << code << " frame " << f;
    }
  }
}

// More quality never gives fewer bytes.
TEST(CodecQuality, MoreQualityMoreBytes) {
  for (const char* code : {"MJPG", "H264", "VP80", "VP90", "FMP4", "cvid"}) {
    uint32_t last = 0;
    for (int q : {0, 2500, 5000, 7500, 10000}) {
      auto compressor = video::FrameCompressor::Open(Code(code), q, 1);
      ASSERT_TRUE(compressor);
      const auto dib = kit_test::MakeDib(160, 120, 24, false, kit_test::MovingPattern(3));
      ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), 0);
      EXPECT_GE(compressor->size(), last) << code << " quality " << q;
      last = compressor->size();
    }
  }
}

// H.264 carries its parameter sets in every key frame, so a receiver that starts at a later
// key frame decodes it.
TEST(CodecH264, LateJoinerDecodesFromTheNextKeyFrame) {
  auto compressor = video::FrameCompressor::Open(Code("H264"), 7500, 4);
  ASSERT_TRUE(compressor);
  Decoder late;
  for (int f = 0; f < 6; ++f) {
    const auto dib = kit_test::MakeDib(64, 48, 24, false, kit_test::MovingPattern(f));
    ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), 0);
    if (f < 4) continue;
    const QImage out = late.Decode(compressor->format(), compressor->data(), compressor->size());
    ASSERT_FALSE(out.isNull()) << f;
    EXPECT_GT(kit_test::Psnr(out, kit_test::DibPicture(dib.bmph(), dib.data.data())), 30) << f;
  }
}

// A frame that lost bytes on the way is refused, not shown with its lower part flat: cut
// short, padded, with the middle of the next frame behind its head (a lost datagram that held
// the next frame's marker), with two pieces swapped or one byte changed.
TEST(CodecDamage, DamagedMjpegFramesAreRefused) {
  auto compressor = video::FrameCompressor::Open(Code("MJPG"), 7500, 1);
  ASSERT_TRUE(compressor);
  std::vector<std::vector<uint8_t>> frames;
  for (int f = 0; f < 2; ++f) {
    const auto dib = kit_test::MakeDib(320, 240, 24, false, kit_test::MovingPattern(f * 7));
    ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), 0);
    frames.emplace_back(compressor->data(), compressor->data() + compressor->size());
  }
  const std::vector<uint8_t>& first = frames[0];
  const std::vector<uint8_t>& second = frames[1];
  Decoder decoder;
  ASSERT_FALSE(decoder.Decode(compressor->format(), first.data(), uint32_t(first.size())).isNull());
  std::vector<std::vector<uint8_t>> damaged;
  damaged.emplace_back(first.begin(), first.begin() + first.size() * 2 / 3);
  damaged.push_back(damaged.back());
  damaged.back().resize(damaged.back().size() + 64, 0);
  int spliced = 0;
  for (size_t cut = 600; cut + 600 < first.size(); cut += 397) {
    // The head of the first frame, then the second frame from a datagram boundary on, up to
    // the first frame's length: the parser's view of a frame whose tail was lost.
    std::vector<uint8_t> d(first.begin(), first.begin() + cut);
    const size_t from = second.size() - (first.size() - cut);
    if (from >= second.size() || from < 600) continue;
    d.insert(d.end(), second.begin() + from, second.end());
    damaged.push_back(std::move(d));
    ++spliced;
  }
  ASSERT_GT(spliced, 5);
  // Two pieces of the frame swapped (a reordered pair of datagrams): same length, same end.
  std::vector<uint8_t> swapped = first;
  const size_t piece = first.size() / 5;
  std::swap_ranges(swapped.begin() + piece, swapped.begin() + 2 * piece,
                   swapped.begin() + 2 * piece);
  damaged.push_back(std::move(swapped));
  // One byte changed deep inside.
  damaged.push_back(first);
  damaged.back()[first.size() / 2] ^= 0x10;
  int shown = 0;
  for (size_t i = 0; i < damaged.size(); ++i) {
    const QImage out =
        decoder.Decode(compressor->format(), damaged[i].data(), uint32_t(damaged[i].size()));
    if (!out.isNull()) ++shown;
    EXPECT_TRUE(out.isNull()) << "damaged frame " << i << " of " << damaged.size()
                              << " was decoded";
  }
  // The decoder goes on with intact frames.
  EXPECT_FALSE(
      decoder.Decode(compressor->format(), second.data(), uint32_t(second.size())).isNull());
}

// The formats whose decoders would fill in bytes that are missing are held to the sizes their
// headers allow: an MS Video 1 frame codes exactly its blocks (its two-byte end code aside),
// a HuffYUV frame is whole 32-bit words of at least a bit a pixel, a raw one exactly its rows.
// Frames of another size are refused; intact ones, difference frames among them, decode.
struct WrongSizes {
  const char* code;
  std::vector<int> size_changes;  // bytes added to or taken from an intact frame
  std::vector<size_t> cut_to;     // sizes an intact frame is cut to
};

void PrintTo(const WrongSizes& w, std::ostream* os) {
  *os << w.code;
}

class CodecWrongSize : public ::testing::TestWithParam<WrongSizes> {};

TEST_P(CodecWrongSize, FramesOfAnotherSizeAreRefused) {
  const WrongSizes& p = GetParam();
  auto compressor = video::FrameCompressor::Open(Code(p.code), 7500, 3);
  ASSERT_TRUE(compressor);
  Decoder decoder;
  for (int f = 0; f < 3; ++f) {
    const auto dib = kit_test::MakeDib(64, 48, 24, false, kit_test::MovingPattern(f));
    ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), 0);
    const std::vector<uint8_t> intact(compressor->data(), compressor->data() + compressor->size());
    std::vector<size_t> sizes = p.cut_to;
    for (int change : p.size_changes) sizes.push_back(size_t(int(intact.size()) + change));
    for (size_t size : sizes) {
      std::vector<uint8_t> wrong = intact;
      wrong.resize(size, 0x5A);
      EXPECT_TRUE(
          decoder.Decode(compressor->format(), wrong.data(), uint32_t(wrong.size())).isNull())
          << p.code << " frame " << f << " of " << intact.size() << " bytes as " << size;
    }
    EXPECT_FALSE(
        decoder.Decode(compressor->format(), intact.data(), uint32_t(intact.size())).isNull())
        << p.code << " frame " << f;
  }
}

INSTANTIATE_TEST_SUITE_P(Real, CodecWrongSize,
                         ::testing::Values(WrongSizes{"msvc", {-3, -200, 1, 3, 64}, {9}},
                                           WrongSizes{"CRAM", {-5, -100, 5}, {}},
                                           // 64 x 48 pixels need at least 384 bytes.
                                           WrongSizes{"HFYU", {-1, 2}, {9, 380}}),
                         [](const auto& info) { return std::string(info.param.code); });

// Raw frames behind a code of their own (YUY2 from cameras) bring exactly their rows.
TEST(CodecWrongSize, RawFramesBringExactlyTheirRows) {
  video::BitmapInfoHeader h;
  h.biWidth = 64;
  h.biHeight = 48;
  h.biBitCount = 16;
  h.biCompression = Code("YUY2");
  const uint32_t exact = 64 * 48 * 2;
  const std::vector<uint8_t> bytes(exact + 64, 0x80);
  Decoder decoder;
  EXPECT_FALSE(decoder.Decode(&h, bytes.data(), exact).isNull());
  for (uint32_t size : {exact - 2, exact + 64, 1000u})
    EXPECT_TRUE(decoder.Decode(&h, bytes.data(), size).isNull()) << size;
  EXPECT_FALSE(decoder.Decode(&h, bytes.data(), exact).isNull());
}

}  // namespace
