// The driver dialogs over a device with sizes and settings of every kind, answered by the
// test in place of a user.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QSlider>

#include "media/capture/capture_dialogs.h"
#include "media/capture/capture_window.h"
#include "media/codec/codec_manager.h"
#include "support/text_fit.h"

namespace {

using video::CaptureDialogs;
using video::DeviceSetting;
using video::FrameSizeChoice;

// A camera as the dialogs see it; it records what they change.
class FakeDevice : public video::CaptureDevice {
 public:
  std::string Description() const override { return "Fake"; }
  video::BitmapInfoHeader Format() const override { return video::Bgr24Header(width, height); }
  std::vector<FrameSizeChoice> SizeChoices() const override {
    return {{160, 120, 0x56595559, "160 x 120 (YUYV)"},
            {640, 480, 0x56595559, "640 x 480 (YUYV)"},
            {640, 480, 0x47504A4D, "640 x 480 (MJPG)"}};
  }
  bool SetSize(const FrameSizeChoice& c) override {
    width = c.width;
    height = c.height;
    chosen_format = c.pixel_format;
    return true;
  }
  std::vector<DeviceSetting> Settings() const override {
    DeviceSetting brightness{1, "Brightness", DeviceSetting::Kind::kInteger, 0, 255, 1, 128, 100,
                             {}};
    DeviceSetting auto_gain{2, "Auto Gain", DeviceSetting::Kind::kBoolean, 0, 1, 1, 1, 1, {}};
    DeviceSetting power{3,
                        "Power Line Frequency",
                        DeviceSetting::Kind::kMenu,
                        0,
                        2,
                        1,
                        1,
                        1,
                        {{0, "Disabled"}, {1, "50 Hz"}, {2, "60 Hz"}}};
    return {brightness, auto_gain, power};
  }
  bool SetSetting(uint32_t id, int32_t value) override {
    set.emplace_back(id, value);
    return true;
  }
  std::vector<video::DeviceFact> Facts() const override {
    return {{"Treiber", "uvcvideo 6.1.0"},
            {"Karte", "HD Pro Webcam C920"},
            {"Bus", "usb-0000:00:14.0-1"},
            {"Format", "640 x 480, YUYV 4:2:2, 30 Bilder/s"}};
  }
  bool Start(video::FrameSink*, int) override { return true; }
  void Stop() override {}
  bool running() const override { return false; }
  int FramePeriodMs() const override { return 33; }

  int width = 640, height = 480;
  uint32_t chosen_format = 0;
  std::vector<std::pair<uint32_t, int32_t>> set;
};

class CaptureDialogsTest : public ::testing::Test {
 protected:
  // The runner is static state that outlives a test, and the lambdas installed here capture test
  // locals by reference. Clearing it keeps a later dialog from calling into a finished test's
  // stack.
  void TearDown() override { CaptureDialogs::SetRunner({}); }
};

TEST_F(CaptureDialogsTest, FormatOffersTheDeviceSizesAndTakesTheChoice) {
  FakeDevice device;
  QStringList offered;
  int preselected = -1;
  CaptureDialogs::SetRunner([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "DlgVideoFormat");
    auto* sizes = dialog.findChild<QComboBox*>("sizes");
    for (int i = 0; i < sizes->count(); ++i) offered << sizes->itemText(i);
    // Read before the selection is moved below, otherwise it would report the test's own choice of
    // 2.
    preselected = sizes->currentIndex();
    sizes->setCurrentIndex(2);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(CaptureDialogs::Format(nullptr, device));
  EXPECT_EQ(offered, (QStringList{"160 x 120 (YUYV)", "640 x 480 (YUYV)", "640 x 480 (MJPG)"}));
  EXPECT_EQ(preselected, 1);  // the first entry of the current size
  EXPECT_EQ(device.chosen_format, 0x47504A4Du);

  CaptureDialogs::SetRunner([](QDialog& dialog) {
    dialog.findChild<QComboBox*>("sizes")->setCurrentIndex(0);
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(CaptureDialogs::Format(nullptr, device));
  // Entry 0 is 160 wide, so a width still at 640 shows that the rejected selection never reached
  // SetSize.
  EXPECT_EQ(device.width, 640);
}

TEST_F(CaptureDialogsTest, SourceShowsEachSettingAndSetsWhatChanged) {
  FakeDevice device;
  CaptureDialogs::SetRunner([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "DlgVideoSource");
    auto* brightness = dialog.findChild<QSlider*>("Brightness");
    auto* gain = dialog.findChild<QCheckBox*>("Auto Gain");
    auto* power = dialog.findChild<QComboBox*>("Power Line Frequency");
    // Leaving early avoids dereferencing a missing control; the rejected result then fails the
    // EXPECT_TRUE on Source below.
    if (!brightness || !gain || !power) return int(QDialog::Rejected);
    EXPECT_EQ(brightness->value(), 100);
    EXPECT_EQ(brightness->maximum(), 255);
    EXPECT_TRUE(gain->isChecked());
    EXPECT_EQ(power->currentText(), "50 Hz");
    brightness->setValue(200);
    power->setCurrentIndex(2);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(CaptureDialogs::Source(nullptr, device));
  // Brightness went from 100 to 200 and the menu from value 1 to 2 ("60 Hz"), giving {1, 200} and
  // {3, 2}. Auto Gain, id 2, was left alone and must not be written. The vector comparison also
  // fixes the order of the writes.
  EXPECT_EQ(device.set, (std::vector<std::pair<uint32_t, int32_t>>{{1, 200}, {3, 2}}));

  // Drops the writes of the accepted run, so the emptiness check below covers only the rejected
  // one.
  device.set.clear();
  CaptureDialogs::SetRunner([](QDialog& dialog) {
    // 0 differs from the 100 the slider starts with, so there is a real change for the rejection
    // to discard.
    dialog.findChild<QSlider*>("Brightness")->setValue(0);
    return int(QDialog::Rejected);
  });
  EXPECT_FALSE(CaptureDialogs::Source(nullptr, device));
  EXPECT_TRUE(device.set.empty());
}

TEST_F(CaptureDialogsTest, CompressionChoosesTheCodecForSequences) {
  const uint32_t mjpg = video::MakeFourCC('M', 'J', 'P', 'G');
  // Without a registered MJPG compressor the choice below cannot be made, so the test ends here
  // instead of failing later for a less obvious reason.
  ASSERT_TRUE(video::CodecManager::Instance().Find(mjpg, video::CodecMode::kCompress));
  video::CaptureCompression compression;
  const video::BitmapInfoHeader input = video::Bgr24Header(320, 240);
  QString title;
  CaptureDialogs::SetRunner([&](QDialog& dialog) {
    title = dialog.windowTitle();
    auto* codecs = dialog.findChild<QComboBox*>("compressor");
    // A missing combo box and a codec that is not listed both end as -1, since findData returns -1
    // when nothing matches; either way the dialog is rejected and the first EXPECT_TRUE fails.
    const int index = codecs ? codecs->findData(QVariant::fromValue(mjpg)) : -1;
    if (index < 0) return int(QDialog::Rejected);
    codecs->setCurrentIndex(index);
    return int(QDialog::Accepted);
  });
  EXPECT_TRUE(CaptureDialogs::Compression(nullptr, compression, &input));
  EXPECT_EQ(title, "Select Codec");
  EXPECT_EQ(compression.fourcc, mjpg);

  // The same compression object is reused, so a cancelled dialog has to leave the earlier MJPG
  // choice in place, not reset it.
  CaptureDialogs::SetRunner([](QDialog&) { return int(QDialog::Rejected); });
  EXPECT_FALSE(CaptureDialogs::Compression(nullptr, compression, &input));
  EXPECT_EQ(compression.fourcc, mjpg);
}

// Every driver dialog shows its texts whole, in the font in use (run at scale 1 and 2).
TEST_F(CaptureDialogsTest, TextFitEveryDialog) {
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    FakeDevice device;
    std::vector<std::string> problems;
    QStringList seen;
    CaptureDialogs::SetRunner([&](QDialog& dialog) {
      dialog.show();
      seen << dialog.objectName();
      for (std::string& p : kit_test::TextMisfits(dialog))
        problems.push_back(dialog.objectName().toStdString() + ": " + p);
      return int(QDialog::Rejected);
    });
    CaptureDialogs::Format(nullptr, device);
    CaptureDialogs::Source(nullptr, device);
    CaptureDialogs::Display(nullptr, device);
    video::CaptureCompression compression;
    const video::BitmapInfoHeader input = video::Bgr24Header(320, 240);
    CaptureDialogs::Compression(nullptr, compression, &input);
    EXPECT_EQ(seen,
              (QStringList{"DlgVideoFormat", "DlgVideoSource", "DlgVideoDisplay", "SelectCodec"}));
    EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
  }
}

}  // namespace
