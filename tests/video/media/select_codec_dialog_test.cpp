// The "Select Codec" dialog: its texts fit, a field left out leaves nothing of itself behind,
// and only compressors that start on this machine are offered.
#include <gtest/gtest.h>
#include <QComboBox>
#include <QLabel>

#include "frame/frame_rules.h"
#include "media/codec/codec_driver.h"
#include "media/codec/codec_manager.h"
#include "media/codec/four_cc.h"
#include "media/codec/select_codec_dialog.h"
#include "support/text_fit.h"

namespace {

using video::BitmapInfoHeader;
using video::MakeFourCC;
using video::SelectCodecDialog;

constexpr uint32_t kStarts = MakeFourCC('T', 'O', 'K', 'Y');
constexpr uint32_t kNoBegin = MakeFourCC('T', 'N', 'B', 'G');   // the encoder refuses to open
constexpr uint32_t kNoFormat = MakeFourCC('T', 'N', 'F', 'M');  // no output format
constexpr uint32_t kNoOpen = MakeFourCC('T', 'N', 'O', 'P');    // listed, but never opens

// A compressor that fails at the step its code names.
class StepCodec : public video::CodecInstance {
 public:
  explicit StepCodec(uint32_t code) : code_(code) {}
  video::CodecInfo Info() override { return InfoOf(code_); }
  static video::CodecInfo InfoOf(uint32_t code) {
    video::CodecInfo info;
    info.fourcc = code;
    info.name = "Step";
    info.description = "Step test codec";
    info.can_compress = true;
    return info;
  }
  int32_t CompressQuery(const BitmapInfoHeader*, const BitmapInfoHeader*) override { return 0; }
  int32_t CompressGetFormatSize(const BitmapInfoHeader*) override { return 40; }
  int32_t CompressGetFormat(const BitmapInfoHeader* in, BitmapInfoHeader* out) override {
    if (code_ == kNoFormat) return video::kIcErrInternal;
    *out = *in;
    out->biCompression = code_;
    return 0;
  }
  int32_t CompressGetSize(const BitmapInfoHeader*, const BitmapInfoHeader*) override { return 16; }
  int32_t CompressBegin(const BitmapInfoHeader*, const BitmapInfoHeader*) override {
    return code_ == kNoBegin ? video::kIcErrInternal : 0;
  }
  int32_t Compress(const video::CompressCall&) override { return 0; }
  int32_t CompressEnd() override { return 0; }
  int32_t DecompressQuery(const BitmapInfoHeader*, const BitmapInfoHeader*) override { return -1; }
  int32_t DecompressGetFormatSize(const BitmapInfoHeader*) override { return -1; }
  int32_t DecompressGetFormat(const BitmapInfoHeader*, BitmapInfoHeader*) override { return -1; }
  int32_t DecompressBegin(const BitmapInfoHeader*, const BitmapInfoHeader*) override { return -1; }
  int32_t Decompress(const video::DecompressCall&) override { return -1; }
  int32_t DecompressEnd() override { return 0; }

 private:
  uint32_t code_;
};

class StepDriver : public video::CodecDriver {
 public:
  std::vector<video::CodecInfo> Codecs() override {
    std::vector<video::CodecInfo> out;
    for (uint32_t code : {kStarts, kNoBegin, kNoFormat, kNoOpen})
      out.push_back(StepCodec::InfoOf(code));
    return out;
  }
  std::unique_ptr<video::CodecInstance> Open(uint32_t fourcc, video::CodecMode mode) override {
    if (mode != video::CodecMode::kCompress || fourcc == kNoOpen) return nullptr;
    for (uint32_t code : {kStarts, kNoBegin, kNoFormat})
      if (video::SameFourCC(fourcc, code)) return std::make_unique<StepCodec>(code);
    return nullptr;
  }
  std::unique_ptr<video::CodecInstance> LocateDecompressor(const BitmapInfoHeader*) override {
    return nullptr;
  }
};

std::vector<uint32_t> Offered(const SelectCodecDialog& dialog) {
  std::vector<uint32_t> codes;
  const auto* list = dialog.findChild<QComboBox*>("compressor");
  for (int i = 1; i < list->count(); ++i) codes.push_back(list->itemData(i).toUInt());
  return codes;
}

bool Offers(const std::vector<uint32_t>& codes, uint32_t code) {
  return std::find(codes.begin(), codes.end(), code) != codes.end();
}

TEST(SelectCodecDialogTest, OffersOnlyCompressorsThatStart) {
  auto driver = std::make_shared<StepDriver>();
  video::CodecManager::Instance().Install(driver);
  SelectCodecDialog dialog(nullptr, {}, SelectCodecDialog::kKeyFrame, "Select Codec", nullptr);
  const std::vector<uint32_t> codes = Offered(dialog);
  for (uint32_t code : codes) EXPECT_TRUE(SelectCodecDialog::CompressorStarts(code)) << code;
  video::CodecManager::Instance().Remove(driver.get());
  EXPECT_TRUE(Offers(codes, kStarts));
  for (uint32_t failing : {kNoBegin, kNoFormat, kNoOpen})
    EXPECT_FALSE(Offers(codes, failing)) << video::FourCCText(failing);
  // The library's own: MJPEG starts everywhere; Indeo 3.2 is decoded, never encoded.
  EXPECT_TRUE(Offers(codes, MakeFourCC('M', 'J', 'P', 'G')));
  EXPECT_FALSE(Offers(codes, MakeFourCC('I', 'V', '3', '2')));
  EXPECT_FALSE(Offers(codes, MakeFourCC('i', 'v', '3', '2')));
}

// The dialog's visible texts for each choice of fields: a hidden field takes its unit along.
TEST(SelectCodecDialogTest, HiddenFieldsLeaveNoLabelBehind) {
  struct Case {
    uint32_t fields;
    bool key_frame, data_rate;
  } cases[] = {
      {SelectCodecDialog::kKeyFrame | SelectCodecDialog::kDataRate, true, true},
      {SelectCodecDialog::kKeyFrame, true, false},
      {SelectCodecDialog::kDataRate, false, true},
      {0, false, false},
  };
  for (const Case& c : cases) {
    SelectCodecDialog dialog(nullptr, {}, c.fields, "Select Codec", nullptr);
    dialog.show();
    QStringList shown;
    for (const QWidget* w : dialog.findChildren<QWidget*>())
      if (w->isVisibleTo(&dialog) &&
          (w->objectName().startsWith("key_frame") || w->objectName().startsWith("data_rate")))
        shown << w->objectName();
    QStringList expected;
    if (c.key_frame)
      expected << "key_frame_check"
               << "key_frame"
               << "key_frame_unit";
    if (c.data_rate)
      expected << "data_rate_check"
               << "data_rate"
               << "data_rate_unit";
    shown.sort();
    expected.sort();
    EXPECT_EQ(shown, expected) << "fields " << c.fields;
    // No unit is drawn on its own anywhere in the dialog.
    for (const QLabel* label : dialog.findChildren<QLabel*>()) {
      if (label->isVisibleTo(&dialog) && (label->text() == "KB/s" || label->text() == "Frames")) {
        EXPECT_TRUE(label->objectName() == "data_rate_unit" ? c.data_rate : c.key_frame)
            << label->text().toStdString() << " with fields " << c.fields;
      }
    }
  }
}

TEST(SelectCodecDialogTest, TextFitWithEveryField) {
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    for (uint32_t fields : {SelectCodecDialog::kKeyFrame | SelectCodecDialog::kDataRate, 0u}) {
      SelectCodecDialog dialog(nullptr, {}, fields, "Select Codec", nullptr);
      dialog.show();
      const std::vector<std::string> problems = kit_test::TextMisfits(dialog);
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
  }
}

}  // namespace
