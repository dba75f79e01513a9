#include "sender/sender_commands.h"

#include <clocale>

#include <gtest/gtest.h>

#include "apps/common/fake_verbindungen_form.h"
#include "sender/status_text.h"

namespace sender {
namespace {

class SenderCommandsTest : public ::testing::Test {
 protected:
  void SetUp() override { list_.SetForm(&form_); }
  // Each START names a different port from 3000 upwards, so that n separate receivers are listed.
  void Receivers(int n) {
    for (int i = 0; i < n; ++i)
      commands_.Handle("pc", "START " + std::to_string(3000 + i) + ",0,1");
  }

  FakeVerbindungenForm form_;
  apps::Verbindungen list_;
  com::Ptr<fakes::FakeCodec> encoder_ = fakes::Make<fakes::FakeCodec>();
  SenderCommands commands_{list_, encoder_};
};

TEST_F(SenderCommandsTest, CodecReport) {
  encoder_->codec = "msvc";
  encoder_->quality = 8000;
  encoder_->key_frame = 9;
  EXPECT_EQ(commands_.Handle("pc", "CODEC"), "Codec=msvc:8000:9");
  encoder_->codec = "";
  EXPECT_EQ(commands_.Handle("pc", "CODEC"), "Codec=:8000:9");
}

TEST_F(SenderCommandsTest, CodecChangeAcceptOrRefuse) {
  struct Case {
    int receivers;
    const char* command;
    const char* answer;
    const char* codec;
    int quality, key_frame;
  } cases[] = {
      {0, "CODEC iv32,6500,9", "", "iv32", 6500, 9},
      {1, "CODEC iv32,6500,9", "", "iv32", 6500, 9},
      {2, "CODEC iv32,6500,9", SenderCommands::kRefusal, "MJPG", 7500, 15},
      {2, "CODEC MJPG,5000,12", "", "MJPG", 5000, 12},
      {2, "CODEC mjpg,5000,12", SenderCommands::kRefusal, "MJPG", 7500, 15},  // exact text
  };
  for (const auto& c : cases) {
    FakeVerbindungenForm form;
    apps::Verbindungen list;
    list.SetForm(&form);
    auto encoder = fakes::Make<fakes::FakeCodec>();
    SenderCommands commands(list, encoder);
    for (int i = 0; i < c.receivers; ++i)
      commands.Handle("pc", "START " + std::to_string(3000 + i) + ",0,1");
    EXPECT_EQ(commands.Handle("pc", c.command), c.answer) << c.command << " " << c.receivers;
    EXPECT_EQ(encoder->codec, c.codec);
    EXPECT_EQ(encoder->quality, c.quality);
    EXPECT_EQ(encoder->key_frame, c.key_frame);
  }
  EXPECT_EQ(std::string(SenderCommands::kRefusal),
            "Encoder wird von mehreren Empfängern benutzt \nund kann daher im Moment nicht "
            "geändert werden.");
}

TEST_F(SenderCommandsTest, CodecTheEncoderRejectsIsAnsweredWithItsError) {
  // A single receiver does not block the change, so the command reaches the encoder and its error
  // becomes the answer.
  Receivers(1);
  EXPECT_EQ(commands_.Handle("pc", "CODEC MJPEG,5000,9"), "Invalid FourCC");
  EXPECT_EQ(commands_.Handle("pc", "CODEC none,5000,9"), "Codec Not Found");
  EXPECT_EQ(encoder_->codec, "MJPG");
  EXPECT_EQ(encoder_->quality, 7500);  // nothing after the failing step
}

TEST_F(SenderCommandsTest, CodecNumbersOutOfRangeChangeNothing) {
  EXPECT_EQ(commands_.Handle("pc", "CODEC H264,70000,9"),
            "Qualität außerhalb des gültigen Bereichs: 70000");
  EXPECT_EQ(commands_.Handle("pc", "CODEC H264,5000,99999"),
            "Keyframe außerhalb des gültigen Bereichs: 99999");
  // H264 is a codec the fake accepts, so an unchanged MJPG shows that both numbers are checked
  // before anything is set.
  EXPECT_EQ(encoder_->codec, "MJPG");
}

TEST_F(SenderCommandsTest, UnknownVerbIsAnsweredWithTheVerbAlone) {
  EXPECT_EQ(commands_.Handle("pc", "HELLO 1,2,3"), "Unbekannter Befehl: HELLO");
  EXPECT_EQ(commands_.Handle("pc", "HELLO"), "Unbekannter Befehl: HELLO");
  EXPECT_EQ(commands_.Handle("pc", ""), "Unbekannter Befehl: ");
  EXPECT_EQ(list_.Count(), 0);
}

TEST(StatusText, Figures) {
  EXPECT_EQ(FormatText("", 24), " RGB(24)");
  EXPECT_EQ(FormatText("MJPG", 24), " MJPG(24)");
  // The frame index counts from 0 and is shown from 1, so index 2 of 9 reads 3/9. The percentage
  // is compressed over raw size: 40 of 800 is 5, and 30000 of 921600 is 3.26, shown as 3.3. A raw
  // size of 0 gives no text instead of a division by zero.
  EXPECT_EQ(EncoderFigures("iv32", 6500, 2, 9, 800, 40), ", iv32:6500, 3/9, 800>40=5%");
  EXPECT_EQ(EncoderFigures("MJPG", 100, 0, 1, 921600, 30000), ", MJPG:100, 1/1, 921600>30000=3.3%");
  EXPECT_EQ(EncoderFigures("x", 1, 0, 1, 0, 40), std::nullopt);
  // The argument is the seconds per frame: 1 / 0.04 is 25.0 and 1 / 0.3 is 3.3.
  EXPECT_EQ(FpsText(0.04), "25.0 fps ");
  EXPECT_EQ(FpsText(0.0), std::nullopt);
  EXPECT_EQ(FpsText(0.3), "3.3 fps ");
}

TEST(StatusText, FiguresIgnoreTheLocale) {
  // The programs run with the user's locale (Qt sets it at start); German writes "25,0".
  const std::string before = std::setlocale(LC_NUMERIC, nullptr);
  bool found = false;
  // The name of a locale differs between systems, and setlocale returns null for one that is not
  // installed.
  for (const char* name : {"de_DE.UTF-8", "de_DE.utf8", "de_DE", "fr_FR.UTF-8"})
    if (std::setlocale(LC_NUMERIC, name)) {
      found = true;
      break;
    }
  if (!found) GTEST_SKIP() << "no locale with a decimal comma on this machine";
  const auto fps = FpsText(0.04);
  const auto figures = EncoderFigures("MJPG", 100, 0, 1, 921600, 30000);
  // Put back before the checks, because the locale belongs to the whole process and later tests
  // share it.
  std::setlocale(LC_NUMERIC, before.c_str());
  EXPECT_EQ(fps, "25.0 fps ");
  EXPECT_EQ(figures, ", MJPG:100, 1/1, 921600>30000=3.3%");
}

}  // namespace
}  // namespace sender
