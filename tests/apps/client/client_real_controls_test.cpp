// The client against the real controls of the built library: the free-port search (two
// clients on one machine bind 3000 and 3001, a port another program holds is skipped), and
// the window taking the size of the first picture VideoShow1 draws, a frame of another size
// that costs one frame and leaves the picture as it was.
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <QApplication>
#include <QLabel>

#include "apps/common/fake_controls.h"
#include "apps/common/scripted_user_dialogs.h"
#include "client/main_logic.h"
#include "client/main_window.h"
#include "host/control_host.h"
#include "host/control_site.h"
#include "host/event_sink.h"
#include "support/port_probe.h"
#include "support/temp_system_root.h"
#include "support/video_library.h"
#include "video/video_lib.h"

namespace {

// An uncompressed grey 24-bit frame as a frame triple.
struct GreyFrame {
  GreyFrame(int width, int height) : pixels(size_t(width) * height * 3, 0x80) {
    h.biWidth = width;
    h.biHeight = height;
    h.biBitCount = 24;
    h.biSizeImage = uint32_t(pixels.size());
  }
  std::intptr_t bmph() const { return reinterpret_cast<std::intptr_t>(&h); }
  std::intptr_t data() const { return reinterpret_cast<std::intptr_t>(pixels.data()); }
  int32_t size() const { return int32_t(pixels.size()); }

  video::BitmapInfoHeader h;
  std::vector<uint8_t> pixels;
};

struct RealClient {
  explicit RealClient(ScriptedUserDialogs& dialogs) {
    command = fakes::Make<fakes::FakeCommand>();
    client::ClientControls c;
    c.constant_rate = host::CreateControl<video::_DConstantRate>(video::kProgIdConstantRate);
    c.command = com::Ptr<video::_DCommand>(command.get());
    c.frame_control = host::CreateControl<video::_DFrameControl>(video::kProgIdFrameControl);
    c.decoder = com::Ptr<video::_DCodec>(fakes::Make<fakes::FakeCodec>().get());
    logic = std::make_unique<client::MainLogic>(c, dialogs);
  }
  int16_t Port() { return logic->controls().constant_rate->Port(); }

  com::Ptr<fakes::FakeCommand> command;
  std::unique_ptr<client::MainLogic> logic;
};

TEST(ClientRealControlsTest, TwoClientsBindConsecutivePortsFromThreeThousand) {
  kit_test::TempSystemRoot root;
  ASSERT_EQ(kit_test::RegisterVideoLibrary(), 0);
  int first = 3000;
  // Looks for two neighbouring free UDP ports, although the test needs exactly 3000 and 3001. If
  // the loop had to move on, the assertion below stops with a message about the machine instead of
  // a puzzling wrong port later.
  while (first < 3199 &&
         !(kit_test::PortFree(first, SOCK_DGRAM) && kit_test::PortFree(first + 1, SOCK_DGRAM)))
    ++first;
  ASSERT_EQ(first, 3000) << "ports 3000 and 3001 are taken on this machine";

  ScriptedUserDialogs dialogs;
  RealClient one(dialogs), two(dialogs);
  ASSERT_TRUE(one.logic->ConnectOk({"localhost:2000", "400000", false}));
  ASSERT_TRUE(two.logic->ConnectOk({"localhost:2000", "400000", false}));
  EXPECT_EQ(one.Port(), 3000);
  EXPECT_EQ(two.Port(), 3001);
  EXPECT_EQ(two.command->Texts(), (std::vector<std::string>{"START 3001, 0, 400000"}));
  EXPECT_TRUE(one.logic->controls().constant_rate->Receiving());

  // Connecting again releases the port first, so the first client keeps 3000.
  ASSERT_TRUE(one.logic->ConnectOk({"localhost:2000", "400000", false}));
  // The second client still holds 3001. Had the first kept 3000 bound during its new search, it
  // would have ended up on 3002.
  EXPECT_EQ(one.Port(), 3000);
  // A port another program holds is passed over.
  const int held = socket(AF_INET, SOCK_DGRAM, 0);
  // The zeroed address stands for all local interfaces. With 3000 and 3001 held by the clients and
  // 3002 by this socket, the third client has to land on 3003.
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(3002);
  ASSERT_EQ(bind(held, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
  RealClient three(dialogs);
  ASSERT_TRUE(three.logic->ConnectOk({"localhost:2000", "400000", false}));
  EXPECT_EQ(three.Port(), 3003);
  close(held);
  EXPECT_TRUE(dialogs.asked.empty());
}

TEST(ClientRealControlsTest, WindowTakesTheSizeOfTheFirstPicture) {
  kit_test::TempSystemRoot root;
  ASSERT_EQ(kit_test::RegisterVideoLibrary(), 0);
  ScriptedUserDialogs dialogs;
  client::MainWindow window(client::MainWindow::CreateControls(), dialogs);
  window.show();
  QApplication::processEvents();

  // A decoded 320 x 240 frame, as the Decoder raises it.
  const GreyFrame f(320, 240);
  window.logic().OnDecoded(f.bmph(), f.data(), f.size());
  QApplication::processEvents();
  const QSize inner = window.centralWidget()->size();
  EXPECT_EQ(inner.width(), 320);
  const int status_height = window.StatusHeight();
  EXPECT_EQ(inner.height(), 240 + status_height + client::Twips(30));
  EXPECT_EQ(window.statuszeile()->geometry(),
            QRect(0, inner.height() - status_height, 320, status_height));
  EXPECT_EQ(window.logic().shown().count(), 1);
}

// The window with the real controls and "Bild an Fenster anpassen" on, 800 x 400 large.
class ScaledClientWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    ASSERT_EQ(kit_test::RegisterVideoLibrary(), 0);
    window_ = std::make_unique<client::MainWindow>(client::MainWindow::CreateControls(), dialogs_);
    window_->show();
    window_->SetPictureFitsWindow(true);
    window_->resize(800, 400);
    QApplication::processEvents();
  }

  kit_test::TempSystemRoot root_;
  ScriptedUserDialogs dialogs_;
  std::unique_ptr<client::MainWindow> window_;
};

// "Bild an Fenster anpassen" with the real Decoder and VideoShow: the picture fills the
// window at its aspect, drawn stretched; off again, it is drawn at its own size.
TEST_F(ScaledClientWindowTest, PictureScaledToTheWindowIsDrawnStretched) {
  client::MainWindow& window = *window_;

  // An uncompressed 160 x 120 frame through the Decoder, which tells its size.
  const GreyFrame f(160, 120);
  window.logic().OnFrame(f.bmph(), f.data(), f.size());
  QApplication::processEvents();
  const QRect frame = window.picture1()->rect();
  const QRect shown = window.video_show_site()->geometry();
  EXPECT_EQ(shown.height(), frame.height());
  EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0 / 3.0, 0.02);
  window.logic().OnFrame(f.bmph(), f.data(), f.size());
  const QImage drawn = window.video_show_site()->grab().toImage();
  ASSERT_EQ(drawn.size(), shown.size());
  // Grey up to the far corner: stretched, not 160 x 120 in the corner.
  EXPECT_EQ(drawn.pixelColor(drawn.width() - 2, drawn.height() - 2), QColor(0x80, 0x80, 0x80));

  window.SetPictureFitsWindow(false);
  QApplication::processEvents();
  EXPECT_EQ(window.video_show_site()->geometry(), QRect(0, 0, 160, 120));
}

// The compressed frames a Codec control made, copied as they came.
struct EncodedFrames : host::EventSink<video::_DCodecEvents> {
  struct Frame {
    video::BitmapInfoHeader h;
    std::vector<uint8_t> data;
    std::intptr_t bmph() const { return reinterpret_cast<std::intptr_t>(&h); }
    std::intptr_t bytes() const { return reinterpret_cast<std::intptr_t>(data.data()); }
    int32_t size() const { return int32_t(data.size()); }
  };
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    Frame f;
    f.h = *reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
    f.data.assign(reinterpret_cast<const uint8_t*>(data),
                  reinterpret_cast<const uint8_t*>(data) + size);
    frames.push_back(std::move(f));
  }
  std::vector<Frame> frames;
};

// One MJPG frame that claims another picture size and does not decode counts as lost; the
// next frame of the stream is shown at the stream's own aspect.
TEST_F(ScaledClientWindowTest, AFrameOfAnotherSizeCostsOneFrame) {
  client::MainWindow& window = *window_;

  auto encoder = host::CreateControl<video::_DCodec>(video::kProgIdCodec);
  EncodedFrames encoded;
  auto connection = host::Connect(encoder, &encoded);
  encoder->SetCodec("MJPG");
  const GreyFrame grey(160, 120);
  for (int i = 0; i < 2; ++i) encoder->EncodeFrame(grey.bmph(), grey.data(), grey.size());
  ASSERT_EQ(encoded.frames.size(), 2u);
  EncodedFrames::Frame bogus = encoded.frames[0];
  bogus.h.biWidth = 640;
  bogus.h.biHeight = 100;
  bogus.data.assign(9, 0x11);
  bogus.h.biSizeImage = 9;

  client::MainLogic& logic = window.logic();
  for (const EncodedFrames::Frame* f : {&encoded.frames[0], &bogus, &encoded.frames[1]})
    logic.OnFrame(f->bmph(), f->bytes(), f->size());
  QApplication::processEvents();
  EXPECT_EQ(logic.shown().count(), 2);
  logic.Tick();
  EXPECT_NE(logic.status().find(", 1 Lost"), std::string::npos) << logic.status();
  const QRect shown = window.video_show_site()->geometry();
  EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0 / 3.0, 0.02);
}

}  // namespace
