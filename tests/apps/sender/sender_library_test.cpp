// The sender's window on the real control library: the test pattern through the real
// capture, codec and view controls.
#include <unistd.h>

#include <chrono>
#include <functional>
#include <set>

#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QImage>
#include <QLabel>

#include "apps/common/scripted_user_dialogs.h"
#include "host/control_host.h"
#include "sender/main_window.h"
#include "support/port_probe.h"
#include "support/temp_system_root.h"
#include "support/video_library.h"

namespace sender {
namespace {

// Runs the Qt event loop by hand until the condition holds or the time is up. The real controls
// deliver frames through events, so simply sleeping would bring none. Each round waits at most 5
// ms, which keeps the condition checked often.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done()) {
    if (std::chrono::steady_clock::now() > end) return false;
    QApplication::processEvents(QEventLoop::AllEvents, 5);
  }
  return true;
}

// A free loopback TCP port that fits the 16-bit ListenPort.
int16_t FreeCommandPort() {
  // The start depends on the process ID, so that test processes running side by side rarely try
  // the same port first: ID 12345 starts at 23345 and goes on in steps of 7. The limit keeps the
  // result positive as int16_t, and 0 means none was found.
  for (int port = 21000 + getpid() % 10000; port < 32767; port += 7) {
    if (kit_test::PortFree(port, SOCK_STREAM, INADDR_LOOPBACK)) return static_cast<int16_t>(port);
  }
  return 0;
}

// How many different colours a grid of points over the picture shows.
int Colours(const QImage& picture) {
  std::set<QRgb> seen;
  for (int y = 0; y < picture.height(); y += 4)
    for (int x = 0; x < picture.width(); x += 4) seen.insert(picture.pixel(x, y));
  return static_cast<int>(seen.size());
}

class SenderLibraryTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kit_test::RegisterVideoLibrary(), com::kOk);
    window_ = std::make_unique<MainWindow>(HostControlFactory(), dialogs_);
    ASSERT_EQ(base::MessageOf(window_->logic().Load(FreeCommandPort())), "");
  }
  std::string Status2() {
    return window_->findChild<QLabel*>("StatusZeile2")->text().toStdString();
  }
  QAction* TestPattern() {
    for (int i = 0; i <= 9; ++i)
      if (auto* a = window_->findChild<QAction*>(QString("menu_device(%1)").arg(i)))
        if (a->text() == "Testbild") return a;
    return nullptr;
  }

  kit_test::TempSystemRoot root_;
  ScriptedUserDialogs dialogs_;
  std::unique_ptr<MainWindow> window_;
};

TEST_F(SenderLibraryTest, TestPatternThroughEncoderAndViews) {
  QAction* pattern = TestPattern();
  ASSERT_NE(pattern, nullptr);
  pattern->trigger();
  ASSERT_TRUE(window_->logic().controls().capture->Capture());
  ASSERT_TRUE(PumpUntil([&] { return Status2() == " RGB(24)"; }, std::chrono::seconds(10)))
      << Status2();
  // Nobody wants compressed frames yet: the encoder has not run.
  EXPECT_EQ(window_->logic().controls().encoder->MaxSize(), 0);

  SenderOptions o;
  o.codec = "MJPG";
  o.quality = 5000;
  o.keyframe = 10;
  ASSERT_EQ(base::MessageOf(window_->logic().ApplyOptions(o)), "");
  window_->OpenView(SenderView::kEncoder);
  window_->OpenView(SenderView::kDecoder);
  ASSERT_TRUE(PumpUntil(
      [&] {
        Anzeige* decoder = window_->View(SenderView::kDecoder);
        return Status2().find(", MJPG:5000, ") != std::string::npos && decoder &&
               decoder->Caption() == "Decoder Ausgang: MJPG";
      },
      std::chrono::seconds(10)))
      << Status2();
  // The encoder view draws the compressed frames decompressed: the pattern, not a black area.
  QWidget* encoder_show = window_->View(SenderView::kEncoder)->findChild<QWidget*>("VideoShow1");
  ASSERT_NE(encoder_show, nullptr);
  EXPECT_TRUE(PumpUntil([&] { return Colours(encoder_show->grab().toImage()) >= 4; },
                        std::chrono::seconds(10)));
  window_->View(SenderView::kEncoder)->close();
  window_->findChild<QLabel*>("StatusZeile2")->setText("");
  ASSERT_TRUE(PumpUntil([&] { return Status2().find(", MJPG:5000, ") != std::string::npos; },
                        std::chrono::seconds(10)));

  // The codec change through the command handler, and one the encoder cannot make.
  EXPECT_EQ(window_->logic().commands().Handle("pc", "CODEC"), "Codec=MJPG:5000:10");
  EXPECT_EQ(window_->logic().commands().Handle("pc", "CODEC iv32,6500,9"),
            "Unable to Open the following Codec: iv32");
  EXPECT_EQ(window_->logic().commands().Handle("pc", "CODEC msvc,8000,9"), "");
  EXPECT_EQ(window_->logic().commands().Handle("pc", "CODEC"), "Codec=msvc:8000:9");

  window_->close();
  EXPECT_FALSE(window_->logic().controls().capture->Capture());
  EXPECT_EQ(window_->logic().controls().command->ListenPort(), 0);
  EXPECT_EQ(window_->View(SenderView::kDecoder), nullptr);
}

// --size answers the test pattern's format dialog; --fps sets the preview interval.
TEST_F(SenderLibraryTest, SizeAndFrameRateFromTheCommandLine) {
  QAction* pattern = TestPattern();
  ASSERT_NE(pattern, nullptr);
  const int device = pattern->objectName().section('(', 1).section(')', 0, 0).toInt();
  struct Case {
    int width, height, fps;
    bool offered;
  };
  const auto capture = window_->logic().controls().capture;
  for (const Case c : {Case{640, 480, 10, true}, Case{1920, 1080, 25, true},
                       Case{320, 240, 1, true}, Case{800, 600, 5, false}}) {
    SenderOptions o;
    o.device = device;
    o.size = std::pair{c.width, c.height};
    o.fps = c.fps;
    EXPECT_EQ(base::MessageOf(window_->logic().ApplyOptions(o)),
              c.offered ? "" : "Das Gerät bietet die Bildgröße 800 x 600 nicht an")
        << c.width;
    EXPECT_EQ(capture->PreviewRate(), 1000 / c.fps);
    EXPECT_TRUE(capture->Capture());
    if (c.offered) {
      EXPECT_EQ(capture->CaptureWidth(), c.width);
      EXPECT_EQ(capture->CaptureHeight(), c.height);
    }
  }
}

}  // namespace
}  // namespace sender
