// The real V4L2 capture code against scripted USB cameras (fake_v4l2_camera.h): the driver
// list, frames of every format the camera offers, the three driver dialogs listing what the
// camera reports, a camera unplugged while it streams and a camera another program holds.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QLabel>
#include <QSlider>

#include <linux/videodev2.h>

#include "capture_test_support.h"
#include "com/control.h"
#include "com/control_error.h"
#include "fake_v4l2_camera.h"
#include "host/event_sink.h"
#include "media/capture/capture_dialogs.h"
#include "media/capture/video_capture_ctrl.h"

namespace {

using capture_test::FakeV4l2Camera;
using capture_test::PumpUntil;
using video::BitmapInfoHeader;
using video::CaptureDialogs;
using video::CVideoCaptureCtrl;

constexpr const char* kFirst = "/dev/video0";
constexpr const char* kSecond = "/dev/video2";  // a camera's metadata node sits between

// Records the last frame and every end of capture.
class Sink : public host::EventSink<video::_DVideoCaptureEvents> {
 public:
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    header = *reinterpret_cast<const BitmapInfoHeader*>(bmph);
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    frame.assign(bytes, bytes + size);
    ++frames;
  }
  void CaptureEnded(const std::string& reason) override { ended.push_back(reason); }

  // The colour at (x, y), y counted from the top, of the last frame (24-bit bottom-up).
  QRgb At(int x, int y) const {
    const uint32_t stride = video::DibRowBytes(header.biWidth, 24);
    const uint8_t* p = &frame[size_t(header.biHeight - 1 - y) * stride + size_t(x) * 3];
    return qRgb(p[2], p[1], p[0]);
  }

  BitmapInfoHeader header;
  std::vector<uint8_t> frame;
  int frames = 0;
  std::vector<std::string> ended;
};

struct Control {
  Control() {
    unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<CVideoCaptureCtrl>());
    capture = unknown.As<video::_DVideoCapture>();
    unknown.As<com::IControl>()->InitNew();
    EXPECT_EQ(unknown.As<com::IConnectionPointContainer>()->Advise(
                  video::_DVideoCaptureEvents::kIid, &sink, &cookie),
              com::kOk);
  }
  Sink sink;
  com::Ptr<com::IUnknown> unknown;
  com::Ptr<video::_DVideoCapture> capture;
  uint32_t cookie = 0;
};

bool Near(QRgb a, QRgb b, int tolerance = 24) {
  return std::abs(qRed(a) - qRed(b)) <= tolerance && std::abs(qGreen(a) - qGreen(b)) <= tolerance &&
         std::abs(qBlue(a) - qBlue(b)) <= tolerance;
}

// The picture of the last frame matches the camera's at points inside each area: the frame
// was converted, the right way up and the right way round.
void ExpectCameraPicture(const Sink& sink, int width, int height) {
  ASSERT_EQ(sink.header.biWidth, width);
  ASSERT_EQ(sink.header.biHeight, height);
  ASSERT_EQ(sink.header.biBitCount, 24);
  ASSERT_EQ(sink.header.biCompression, video::kBiRgb);
  ASSERT_EQ(sink.frame.size(), video::DibRowBytes(width, 24) * uint32_t(height));
  const std::pair<int, int> points[] = {{width / 8, height / 2},
                                        {width / 2, height / 4},
                                        {width * 7 / 8, height / 8},
                                        {width / 2, height * 3 / 4},
                                        {width * 7 / 8, height * 7 / 8}};
  for (auto [x, y] : points) {
    const QRgb want = FakeV4l2Camera::Picture(x, y, width, height);
    EXPECT_TRUE(Near(sink.At(x, y), want))
        << x << "," << y << ": " << std::hex << sink.At(x, y) << " for " << want;
  }
}

class V4l2CameraTest : public ::testing::Test {
 protected:
  void SetUp() override {
    cameras_.Plug(kFirst, "HD USB Camera");
    cameras_.Plug(kSecond, "USB2.0 PC Camera");
  }
  void TearDown() override { CaptureDialogs::SetRunner({}); }

  // Capture on with the first camera, and its first frame in.
  void Start(Control& c, int16_t device = 0) {
    c.capture->SetDeviceNr(device);
    c.capture->SetCapture(true);
    ASSERT_TRUE(c.capture->Capture());
    ASSERT_TRUE(PumpUntil([&] { return c.sink.frames > 0; })) << "no frame from the camera";
  }

  FakeV4l2Camera cameras_;
};

TEST_F(V4l2CameraTest, TheCamerasComeFirstInTheDriverList) {
  Control c;
  EXPECT_EQ(c.capture->DeviceName(0), "HD USB Camera");
  EXPECT_EQ(c.capture->DeviceName(1), "USB2.0 PC Camera");
  EXPECT_EQ(c.capture->DeviceName(2), video::kTestPatternName);
  EXPECT_EQ(c.capture->DeviceName(3), "");
}

TEST_F(V4l2CameraTest, FormatDialogListsEveryFormatSizeAndRateTheCameraReports) {
  Control c;
  Start(c);
  QStringList offered;
  int preselected = -1;
  CaptureDialogs::SetRunner([&](QDialog& dialog) {
    auto* sizes = dialog.findChild<QComboBox*>("sizes");
    for (int i = 0; i < sizes->count(); ++i) offered << sizes->itemText(i);
    preselected = sizes->currentIndex();
    return int(QDialog::Rejected);
  });
  c.capture->DlgFormat();
  EXPECT_EQ(offered, (QStringList{"640 x 480 (YUYV) 30 fps", "640 x 480 (YUYV) 15 fps",
                                  "1280 x 720 (YUYV) 10 fps", "1280 x 720 (YUYV) 5 fps",
                                  "640 x 480 (MJPG) 30 fps", "640 x 480 (MJPG) 15 fps",
                                  "1280 x 720 (MJPG) 30 fps", "1280 x 720 (MJPG) 15 fps"}));
  EXPECT_EQ(preselected, 0);  // what the camera runs with
}

// Each choice of the format dialog reaches the camera, and its frames arrive as the camera
// saw them, converted to 24-bit DIBs.
TEST_F(V4l2CameraTest, FramesOfEveryFormatArriveAsTheCameraSawThem) {
  struct Case {
    const char* label;
    uint32_t pixel_format;
    int width, height;
    uint32_t fps;
  };
  const Case cases[] = {
      {"640 x 480 (YUYV) 15 fps", V4L2_PIX_FMT_YUYV, 640, 480, 15},
      {"1280 x 720 (YUYV) 10 fps", V4L2_PIX_FMT_YUYV, 1280, 720, 10},
      {"640 x 480 (MJPG) 30 fps", V4L2_PIX_FMT_MJPEG, 640, 480, 30},
      {"1280 x 720 (MJPG) 15 fps", V4L2_PIX_FMT_MJPEG, 1280, 720, 15},
      {"640 x 480 (YUYV) 30 fps", V4L2_PIX_FMT_YUYV, 640, 480, 30},
  };
  Control c;
  Start(c);
  ExpectCameraPicture(c.sink, 640, 480);  // the camera's own start format, YUYV
  for (const Case& k : cases) {
    SCOPED_TRACE(k.label);
    CaptureDialogs::SetRunner([&](QDialog& dialog) {
      auto* sizes = dialog.findChild<QComboBox*>("sizes");
      sizes->setCurrentIndex(sizes->findText(k.label));
      return sizes->currentIndex() >= 0 ? int(QDialog::Accepted) : int(QDialog::Rejected);
    });
    c.capture->DlgFormat();
    const FakeV4l2Camera::State state = cameras_.StateOf(kFirst);
    EXPECT_EQ(state.pixel_format, k.pixel_format);
    EXPECT_EQ(state.width, k.width);
    EXPECT_EQ(state.height, k.height);
    EXPECT_EQ(state.interval_denominator / std::max(1u, state.interval_numerator), k.fps);
    EXPECT_EQ(c.capture->CaptureWidth(), k.width);
    EXPECT_EQ(c.capture->CaptureHeight(), k.height);
    const int before = state.frames;
    ASSERT_TRUE(cameras_.WaitFrames(kFirst, before + 2));
    ASSERT_TRUE(PumpUntil([&] { return c.sink.header.biWidth == k.width && c.sink.frames > 0; }));
    ExpectCameraPicture(c.sink, k.width, k.height);
  }
}

TEST_F(V4l2CameraTest, SourceDialogListsTheCameraControlsAndSetsTheChangedOnes) {
  Control c;
  Start(c);
  ASSERT_TRUE(c.capture->DlgSourceQuery());
  QStringList rows;
  CaptureDialogs::SetRunner([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "DlgVideoSource");
    for (QWidget* w : dialog.findChildren<QWidget*>())
      if (!w->objectName().isEmpty() && !qobject_cast<QLabel*>(w)) rows << w->objectName();
    auto* brightness = dialog.findChild<QSlider*>("Brightness");
    EXPECT_EQ(brightness->value(), 128);
    EXPECT_EQ(brightness->maximum(), 255);
    brightness->setValue(200);
    EXPECT_TRUE(dialog.findChild<QCheckBox*>("White Balance Temperature, Auto")->isChecked());
    auto* power = dialog.findChild<QComboBox*>("Power Line Frequency");
    EXPECT_EQ(power->count(), 3);
    EXPECT_EQ(power->currentText(), "50 Hz");
    power->setCurrentIndex(power->findText("60 Hz"));
    return int(QDialog::Accepted);
  });
  c.capture->DlgSource();
  // The inactive white-balance temperature is not offered.
  EXPECT_EQ(rows, (QStringList{"Brightness", "Contrast", "White Balance Temperature, Auto",
                               "Power Line Frequency"}));
  const auto controls = cameras_.StateOf(kFirst).controls;
  EXPECT_EQ(controls.at(V4L2_CID_BRIGHTNESS), 200);
  EXPECT_EQ(controls.at(V4L2_CID_POWER_LINE_FREQUENCY), 2);
  EXPECT_EQ(controls.at(V4L2_CID_CONTRAST), 50);  // untouched
}

TEST_F(V4l2CameraTest, DisplayDialogShowsWhatTheCameraReportsOfItself) {
  Control c;
  Start(c);
  ASSERT_TRUE(c.capture->DlgDisplayQuery());
  std::vector<std::pair<QString, QString>> facts;
  CaptureDialogs::SetRunner([&](QDialog& dialog) {
    EXPECT_EQ(dialog.objectName(), "DlgVideoDisplay");
    for (const char* name :
         {"Gerät", "Treiber", "Anschluss", "Geräteknoten", "Format", "Bildrate"}) {
      auto* value = dialog.findChild<QLabel*>(QString::fromUtf8(name));
      facts.emplace_back(QString::fromUtf8(name), value ? value->text() : QString("(none)"));
    }
    return int(QDialog::Accepted);
  });
  c.capture->DlgDisplay();
  EXPECT_EQ(facts,
            (std::vector<std::pair<QString, QString>>{{QString::fromUtf8("Gerät"), "HD USB Camera"},
                                                      {"Treiber", "uvcvideo"},
                                                      {"Anschluss", "usb-0000:00:14.0-1"},
                                                      {QString::fromUtf8("Geräteknoten"), kFirst},
                                                      {"Format", "640 x 480 (YUYV)"},
                                                      {"Bildrate", "30 fps"}}));
}

// Unplugged while streaming: capture ends with a message naming the camera, everything the
// camera held is given back, and the list shows the cameras that are left.
TEST_F(V4l2CameraTest, AnUnpluggedCameraEndsCaptureWithAClearMessage) {
  Control c;
  Start(c);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames >= 3; }));
  cameras_.Unplug(kFirst);
  ASSERT_TRUE(PumpUntil([&] { return !c.sink.ended.empty(); })) << "capture did not end";
  EXPECT_EQ(c.sink.ended, (std::vector<std::string>{"HD USB Camera (/dev/video0) was unplugged"}));
  EXPECT_FALSE(c.capture->Capture());
  EXPECT_EQ(c.capture->hWnd(), 0);
  const FakeV4l2Camera::State gone = cameras_.StateOf(kFirst);
  EXPECT_EQ(gone.mapped, 0);
  EXPECT_EQ(gone.open_handles, 0);
  EXPECT_EQ(c.capture->DeviceName(0), "USB2.0 PC Camera");
  EXPECT_EQ(c.capture->DeviceName(1), video::kTestPatternName);
  EXPECT_EQ(c.capture->DeviceName(2), "");
  // The camera that is left captures as before.
  c.sink.frames = 0;
  Start(c, 0);
  EXPECT_TRUE(cameras_.StateOf(kSecond).streaming);
  ExpectCameraPicture(c.sink, 640, 480);
  c.capture->SetCapture(false);
  EXPECT_EQ(c.sink.ended.size(), 1u);
}

// A camera another program streams from is refused with a message naming it; free again,
// it connects.
TEST_F(V4l2CameraTest, ABusyCameraIsRefusedNamingIt) {
  Control c;
  cameras_.SetBusy(kFirst, true);
  c.capture->SetDeviceNr(0);
  std::string message;
  int number = 0;
  try {
    c.capture->SetCapture(true);
  } catch (const com::ComError& e) {
    number = e.number();
    message = e.what();
  }
  EXPECT_EQ(number, 1102);
  EXPECT_EQ(
      message,
      "Unable to Connect Capture Driver: HD USB Camera (/dev/video0) is in use by another program");
  EXPECT_FALSE(c.capture->Capture());
  EXPECT_EQ(cameras_.StateOf(kFirst).open_handles, 0);
  cameras_.SetBusy(kFirst, false);
  Start(c);
  ExpectCameraPicture(c.sink, 640, 480);
}

}  // namespace
