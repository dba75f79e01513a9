// The VideoCapture control with the test-pattern camera and films made by the tests.
#include <fstream>
#include <memory>
#include <numeric>

#include <gtest/gtest.h>
#include <QClipboard>
#include <QComboBox>
#include <QDialog>
#include <QGuiApplication>
#include <QWidget>

#include "capture_test_support.h"
#include "com/control.h"
#include "com/control_error.h"
#include "host/control_site.h"
#include "host/event_sink.h"
#include "media/capture/capture_dialogs.h"
#include "media/capture/video_capture_ctrl.h"
#include "media/film/film_reader.h"
#include "support/temp_system_root.h"

namespace {

using namespace capture_test;
using video::_DVideoCapture;
using video::_DVideoCaptureEvents;
using video::BitmapInfoHeader;
using video::CVideoCaptureCtrl;

// Records the control's events.
class Sink : public host::EventSink<_DVideoCaptureEvents> {
 public:
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    ++depth;
    max_depth = std::max(max_depth, depth);
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(bmph);
    headers.push_back(*h);
    sizes.push_back(size);
    EXPECT_EQ(uint32_t(size), video::FrameDataSize(*h));
    auto stamp = video::ReadStamp(*h, reinterpret_cast<const void*>(data), uint32_t(size));
    numbers.push_back(stamp ? int64_t(stamp->frame_number) : -1);
    if (on_frame) on_frame();
    --depth;
  }
  void Resize(int32_t x, int32_t y) override { resizes.emplace_back(x, y); }

  size_t frames() const { return numbers.size(); }

  std::function<void()> on_frame;
  std::vector<BitmapInfoHeader> headers;
  std::vector<int32_t> sizes;
  std::vector<int64_t> numbers;
  std::vector<std::pair<int32_t, int32_t>> resizes;
  int depth = 0;
  int max_depth = 0;
};

// A container whose ambient user mode the test sets.
class Site : public com::IClientSite {
 public:
  // False makes the control believe it is being designed and not run.
  explicit Site(bool user_mode) : user_mode_(user_mode) {}
  com::HResult QueryInterface(const com::Guid& iid, void** out) override {
    if (iid == com::IUnknown::kIid || iid == com::IClientSite::kIid) {
      *out = static_cast<com::IClientSite*>(this);
      return com::kOk;
    }
    *out = nullptr;
    return com::kNoInterface;
  }
  // Fixed counts as in Sink: the site lives on the test's stack and must outlive the controls that
  // point to it.
  uint32_t AddRef() override { return 2; }
  uint32_t Release() override { return 1; }
  bool AmbientUserMode() override { return user_mode_; }
  com::Color AmbientBackColor() override { return com::Color{0x00112233}; }
  void OnControlResized(int width, int height) override { resized.emplace_back(width, height); }

  std::vector<std::pair<int, int>> resized;

 private:
  bool user_mode_;
};

// A fresh control with a sink already connected, held through the interfaces the tests use.
struct Control {
  Control() {
    // Adopt takes over the reference that CreateInstance returns, so none is added here.
    unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<CVideoCaptureCtrl>());
    capture = unknown.As<_DVideoCapture>();
    control = unknown.As<com::IControl>();
    control->InitNew();
    auto container = unknown.As<com::IConnectionPointContainer>();
    // The connection is made with the address of the member, so a Control must stay where it was
    // constructed.
    EXPECT_EQ(container->Advise(_DVideoCaptureEvents::kIid, &sink, &cookie), com::kOk);
  }
  // Takes the control off its site first, so that nothing done during its release reaches the
  // container.
  ~Control() {
    if (control) control->SetClientSite(nullptr);
  }
  // The cast down from the interface is valid because the constructor created exactly this class.
  // It opens up functions that the interface lacks, such as the playback interval.
  CVideoCaptureCtrl& impl() { return *static_cast<CVideoCaptureCtrl*>(capture.get()); }

  // Declared before the pointers and so destroyed after them: the control is let go while its sink
  // still exists.
  Sink sink;
  com::Ptr<com::IUnknown> unknown;
  com::Ptr<_DVideoCapture> capture;
  com::Ptr<com::IControl> control;
  uint32_t cookie = 0;
};

// The error number a call raises, 0 when it raises none.
int ErrorOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const com::ComError& e) {
    // The low 16 bits carry the number, so a status of 0x800A044E gives 1102. Exceptions of other
    // types pass through and fail the test.
    return int(uint32_t(e.status()) & 0xFFFF);
  }
  return 0;
}

class CaptureCtrlTest : public ::testing::Test {
 protected:
  void SetUp() override {
    pattern_ = TestPatternIndex();
    ASSERT_GE(pattern_, 0);
  }
  void TearDown() override { video::CaptureDialogs::SetRunner({}); }
  std::filesystem::path File(const std::string& name) const { return root_.path() / name; }

  // Capture on with the test pattern.
  void StartPattern(Control& c) {
    // The device is chosen while capture is still off, so switching on connects straight to the
    // test pattern.
    c.capture->SetDeviceNr(int16_t(pattern_));
    c.capture->SetCapture(true);
    ASSERT_TRUE(c.capture->Capture());
  }

  kit_test::TempSystemRoot root_;
  int pattern_ = -1;
};

// The interface programs bind to: numbers, names, kinds, types, and which members take a put.
TEST_F(CaptureCtrlTest, DispatchInterfaceHasItsNumbersAndKinds) {
  using com::VarType;
  constexpr uint32_t kRo = com::kReadOnly, kNb = com::kNonBrowsable;
  struct Row {
    com::DispId id;
    const char* name;
    bool method;
    VarType type;
    uint32_t flags;
    bool settable;
    const char* param = nullptr;  // the one argument's name, if any
  };
  const Row rows[] = {
      {1, "Compression", false, VarType::kStr, kRo | kNb, false},
      {2, "Colors", false, VarType::kI4, kRo | kNb, false},
      {3, "DeviceNr", false, VarType::kI2, 0, true},
      {4, "AutoSize", false, VarType::kBool, 0, true},
      {5, "Stretch", false, VarType::kBool, 0, true},
      {6, "PreviewRate", false, VarType::kI4, 0, true},
      {7, "Capture", false, VarType::kBool, kNb, true},
      {8, "CaptureWidth", false, VarType::kI4, kNb, false},
      {9, "CaptureHeight", false, VarType::kI4, kNb, false},
      {10, "DlgFormatQuery", false, VarType::kBool, kNb, false},
      {11, "DlgSourceQuery", false, VarType::kBool, kNb, false},
      {12, "DlgDisplayQuery", false, VarType::kBool, kNb, false},
      {13, "DlgFormat", true, VarType::kEmpty, 0, false},
      {14, "DlgSource", true, VarType::kEmpty, 0, false},
      {15, "DlgCompression", true, VarType::kEmpty, 0, false},
      {16, "DlgDisplay", true, VarType::kEmpty, 0, false},
      {17, "PlayAvi", true, VarType::kEmpty, 0, false, "Filename"},
      {18, "CaptureSingleFrame", true, VarType::kEmpty, 0, false, "Filename"},
      {19, "CaptureSequenceStart", true, VarType::kEmpty, 0, false, "Filename"},
      {20, "CaptureSequenceStop", true, VarType::kEmpty, 0, false},
      {21, "StopAvi", true, VarType::kEmpty, 0, false},
      {22, "PlayAviLoop", true, VarType::kEmpty, 0, false, "Filename"},
      {23, "DeviceName", false, VarType::kStr, 0, false, "nr"},
      {com::kDispIdBackColor, "BackColor", false, VarType::kColor, 0, true},
      {com::kDispIdHwnd, "hWnd", false, VarType::kI8, kNb, false},
      {com::kDispIdAboutBox, "AboutBox", true, VarType::kEmpty, 0, false},
  };
  Control c;
  const com::TypeDescription& type = c.capture->GetTypeInfo();
  EXPECT_EQ(type.name, "_DVideoCapture");
  EXPECT_EQ(type.members.size(), std::size(rows));
  for (const Row& r : rows) {
    EXPECT_EQ(c.capture->GetIDsOfNames(r.name), r.id) << r.name;
    const com::MemberDescription* m = type.Find(r.id);
    ASSERT_TRUE(m) << r.name;
    EXPECT_EQ(m->name, r.name);
    EXPECT_EQ(m->kind, r.method ? com::MemberKind::kMethod : com::MemberKind::kProperty) << r.name;
    EXPECT_EQ(m->type, r.type) << r.name;
    EXPECT_EQ(m->flags, r.flags) << r.name;
    EXPECT_EQ(m->settable, r.settable) << r.name;
    ASSERT_EQ(m->params.size(), r.param ? 1u : 0u) << r.name;
    if (r.param) {
      EXPECT_EQ(m->params[0].name, r.param) << r.name;
    }
    if (r.method || r.settable || r.param || (r.flags & kRo)) continue;
    // A put to a computed read-only property is refused with the standard error.
    com::Variant value(int32_t(1));
    com::ErrorInfo error;
    EXPECT_EQ(uint32_t(c.capture->Invoke(r.id, com::InvokeKind::kPropertyPut, {&value, 1}, nullptr,
                                         &error)),
              0x800A0000u + 383)
        << r.name;
  }
  const com::TypeDescription& events = c.impl().EventsTable().description();
  ASSERT_EQ(events.members.size(), 4u);
  EXPECT_EQ(events.IdOf("OnFrame"), 1);
  EXPECT_EQ(events.IdOf("Resize"), 2);
  EXPECT_EQ(events.Find(2)->params.size(), 2u);
  EXPECT_EQ(events.Find(2)->params[0].name, "x");
  EXPECT_EQ(events.Find(2)->params[1].name, "y");
  // A device that stops by itself (a camera unplugged) says why.
  EXPECT_EQ(events.IdOf("CaptureEnded"), 3);
  ASSERT_EQ(events.Find(3)->params.size(), 1u);
  EXPECT_EQ(events.Find(3)->params[0].name, "Reason");
  // A network stream that breaks and is opened again counts it.
  EXPECT_EQ(events.IdOf("StreamInterrupted"), 4);
  ASSERT_EQ(events.Find(4)->params.size(), 1u);
  EXPECT_EQ(events.Find(4)->params[0].name, "Count");
}

TEST_F(CaptureCtrlTest, NoDriverRaises1102AndLeavesCaptureOff) {
  SetTestPatternHidden(true);
  EXPECT_EQ(TestPatternIndex(), -1);
  Control c;
  c.capture->SetDeviceNr(int16_t(MissingDriverIndex()));
  EXPECT_EQ(ErrorOf([&] { c.capture->SetCapture(true); }), 1102);
  EXPECT_FALSE(c.capture->Capture());
  EXPECT_EQ(c.capture->hWnd(), 0);
  EXPECT_TRUE(c.sink.resizes.empty());
  // Through the dispatch interface: the status and text callers see.
  com::Variant arg(true);
  com::ErrorInfo error;
  const com::HResult hr =
      c.capture->Invoke(7, com::InvokeKind::kPropertyPut, {&arg, 1}, nullptr, &error);
  EXPECT_EQ(uint32_t(hr), 0x800A044Eu);
  EXPECT_EQ(error.description, "Unable to Connect Capture Driver");
  EXPECT_FALSE(c.capture->Capture());
}

TEST_F(CaptureCtrlTest, DeviceNrChangeToAMissingDriverRaises1102) {
  Control c;
  StartPattern(c);
  // Changing the number while capture is on connects again at once, and slot 9 has no driver to
  // connect to.
  EXPECT_EQ(ErrorOf([&] { c.capture->SetDeviceNr(9); }), 1102);
  EXPECT_FALSE(c.capture->Capture());
  EXPECT_EQ(c.capture->hWnd(), 0);
  // The new number stays although connecting failed; the control does not go back to the old
  // device.
  EXPECT_EQ(c.capture->DeviceNr(), 9);
}

TEST_F(CaptureCtrlTest, SettingCaptureToItsOwnValueDoesNothing) {
  Control c;
  com::PropertyBag scratch;
  c.control->Save(scratch);  // clears the modified flag
  c.capture->SetCapture(false);
  // The flag stays clear, so writing the value that is already there does not count as a change.
  EXPECT_FALSE(c.control->IsModified());
  StartPattern(c);
  ASSERT_EQ(c.sink.resizes.size(), 1u);
  const std::intptr_t window = c.capture->hWnd();
  EXPECT_NE(window, 0);
  c.capture->SetCapture(true);
  // Still the one Resize from switching on. Together with the unchanged window this shows that no
  // new connection was made.
  EXPECT_EQ(c.sink.resizes.size(), 1u);
  EXPECT_EQ(c.capture->hWnd(), window);
  c.capture->SetCapture(false);
  EXPECT_EQ(c.capture->hWnd(), 0);
  // Switching off raises no Resize of its own.
  EXPECT_EQ(c.sink.resizes.size(), 1u);
}

// Runs with AutoSize off and on. The event and the image size are the same in both cases; the
// control's extent of 100 by 50 gives way to 320 by 240 only with AutoSize.
TEST_F(CaptureCtrlTest, SwitchingOnRaisesResizeAlsoWithoutAutoSize) {
  for (bool auto_size : {false, true}) {
    Control c;
    c.control->SetExtent(100, 50);
    c.capture->SetAutoSize(auto_size);
    StartPattern(c);
    ASSERT_EQ(c.sink.resizes.size(), 1u);
    EXPECT_EQ(c.sink.resizes[0], std::make_pair(320, 240));
    EXPECT_EQ(c.capture->CaptureWidth(), 320);
    EXPECT_EQ(c.capture->CaptureHeight(), 240);
    EXPECT_EQ(c.control->ExtentWidth(), auto_size ? 320 : 100);
    EXPECT_EQ(c.control->ExtentHeight(), auto_size ? 240 : 50);
  }
}

TEST_F(CaptureCtrlTest, AutoSizeOnTakesTheImageSize) {
  Control c;
  c.capture->SetAutoSize(false);
  c.capture->SetStretch(true);
  // Declared before the window is requested from the control, which is created as a child of this
  // widget.
  QWidget parent;
  QWidget* window = c.control->Activate(&parent);
  ASSERT_TRUE(window);
  window->resize(100, 50);
  StartPattern(c);
  // The preview is an inner window of the control and can be reached only by its object name.
  auto* preview = window->findChild<QWidget*>("CaptureWindow");
  ASSERT_TRUE(preview);
  EXPECT_EQ(preview->geometry(), QRect(0, 0, 100, 50));  // stretched over the control
  c.capture->SetAutoSize(true);
  // Takes effect at once: no events are processed between setting the property and these checks.
  EXPECT_EQ(window->size(), QSize(320, 240));
  EXPECT_EQ(c.control->ExtentWidth(), 320);
  EXPECT_EQ(c.control->ExtentHeight(), 240);
  EXPECT_EQ(preview->geometry(), QRect(0, 0, 320, 240));  // the image size, Stretch or not
  // Without a capture window there is no image size to take.
  c.capture->SetCapture(false);
  // AutoSize goes off before the resize, so switching it on again is a real change, made at 100 by
  // 50.
  c.capture->SetAutoSize(false);
  window->resize(100, 50);
  c.capture->SetAutoSize(true);
  EXPECT_EQ(window->size(), QSize(100, 50));
}

// WM_CAP_EDIT_COPY sent to the control's window: the frame at its own size, however the
// preview is scaled on the screen.
TEST_F(CaptureCtrlTest, EditCopyCopiesTheFrameAtItsOwnSize) {
  Control c;
  host::ControlSite site(c.unknown, nullptr, true);
  site.show();
  auto send_copy = [&] {
    QEvent copy(QEvent::Type(video::kCaptureEditCopyEvent));
    copy.setAccepted(false);
    QCoreApplication::sendEvent(site.control_window(), &copy);
    return copy.isAccepted();
  };
  QGuiApplication::clipboard()->clear();
  EXPECT_FALSE(send_copy());  // nothing to copy yet
  c.capture->SetAutoSize(false);
  c.capture->SetStretch(true);
  site.resize(100, 75);
  StartPattern(c);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 2; }));
  ASSERT_EQ(site.control_window()->findChild<QWidget*>("CaptureWindow")->size(), QSize(100, 75));
  EXPECT_TRUE(send_copy());
  const QImage copied = QGuiApplication::clipboard()->image();
  EXPECT_EQ(copied.size(), QSize(320, 240));
  EXPECT_EQ(copied.pixelColor(3, 3), QColor(0, 0, 0));  // the stamp's first block, unscaled
  EXPECT_EQ(copied.pixelColor(11, 3), QColor(255, 255, 255));

  // A film plays at 200 x 150 on the 100 x 75 control: the copy is 200 x 150.
  const auto film = File("copy.avi");
  ASSERT_TRUE(WritePatternFilm(film, 3, 1, 25, 200, 150));
  c.capture->PlayAviLoop(film.string());
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 4; }));
  EXPECT_TRUE(send_copy());
  EXPECT_EQ(QGuiApplication::clipboard()->image().size(), QSize(200, 150));
  c.capture->StopAvi();
  EXPECT_FALSE(send_copy());
}

TEST_F(CaptureCtrlTest, DeviceNamesNeedNoCaptureWindow) {
  Control c;
  EXPECT_EQ(c.capture->DeviceName(-1), "");
  EXPECT_EQ(c.capture->DeviceName(10), "");
  EXPECT_EQ(c.capture->DeviceName(int16_t(pattern_)), "Testbild");
  EXPECT_EQ(c.capture->DeviceName(int16_t(MissingDriverIndex())), "");
  EXPECT_EQ(c.capture->hWnd(), 0);
  // Through dispatch: the argument goes with the property get.
  com::Variant arg{int16_t(pattern_)}, result;
  ASSERT_EQ(c.capture->Invoke(23, com::InvokeKind::kPropertyGet, {&arg, 1}, &result, nullptr),
            com::kOk);
  EXPECT_EQ(result.ToStr(), "Testbild");
}

// Checks format, size and number of every frame raised so far. At 24 bits, 320 * 240 * 3 = 230400
// bytes, and the width needs no padding.
TEST_F(CaptureCtrlTest, RaisesEachPreviewFrameWithItsFormat) {
  Control c;
  StartPattern(c);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 4; }));
  for (size_t i = 0; i < c.sink.frames(); ++i) {
    EXPECT_EQ(c.sink.headers[i].biWidth, 320);
    EXPECT_EQ(c.sink.headers[i].biHeight, 240);
    EXPECT_EQ(c.sink.headers[i].biBitCount, 24);
    EXPECT_EQ(c.sink.sizes[i], 230400);
    EXPECT_EQ(c.sink.numbers[i], int64_t(i));  // nothing lost while the handler is quick
  }
  EXPECT_EQ(c.capture->Colors(), 24);
  EXPECT_EQ(c.capture->Compression(), "");
}

TEST_F(CaptureCtrlTest, EachControlRaisesOnlyTheFramesOfItsOwnCaptureWindow) {
  Control a, b;
  StartPattern(a);
  ASSERT_TRUE(PumpUntil([&] { return a.sink.frames() >= 3; }));
  EXPECT_EQ(b.sink.frames(), 0u);
  StartPattern(b);
  ASSERT_TRUE(PumpUntil([&] { return b.sink.frames() >= 3; }));
  a.capture->SetCapture(false);
  const size_t a_frames = a.sink.frames();
  const size_t b_frames = b.sink.frames();
  ASSERT_TRUE(PumpUntil([&] { return b.sink.frames() >= b_frames + 3; }));
  EXPECT_EQ(a.sink.frames(), a_frames);
}

TEST_F(CaptureCtrlTest, PreviewRateZeroStopsFramesAndAPositiveOneRestartsThem) {
  Control c, clock;  // `clock` keeps running and tells when frames would have come
  StartPattern(c);
  StartPattern(clock);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 2; }));
  // Capture itself stays on; a rate of 0 only silences the preview.
  c.capture->SetPreviewRate(0);
  Pump(50);  // a frame already on its way is not raised either
  const size_t stopped = c.sink.frames();
  const size_t clock_start = clock.sink.frames();
  // Waits for five frames of the second control instead of a fixed time, so a slow machine cannot
  // make the silence look real.
  ASSERT_TRUE(PumpUntil([&] { return clock.sink.frames() >= clock_start + 5; }));
  EXPECT_EQ(c.sink.frames(), stopped);
  c.capture->SetPreviewRate(1);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= stopped + 2; }));
}

TEST_F(CaptureCtrlTest, LongPreviewIntervalSlowsThePattern) {
  Control slow, fast;
  // Set before capture starts, so the first interval is already 200 ms long.
  slow.capture->SetPreviewRate(200);
  StartPattern(slow);
  StartPattern(fast);
  ASSERT_TRUE(PumpUntil([&] { return fast.sink.frames() >= 20; }));
  // 20 frames of 40 ms are 800 ms: at most five 200 ms frames fit in.
  EXPECT_LE(slow.sink.frames(), 6u);
  EXPECT_GE(slow.sink.frames(), 1u);
}

TEST_F(CaptureCtrlTest, NoFramesInDesignMode) {
  Site site(false);  // outlives the controls that hold it
  Control design, run;
  design.control->SetClientSite(&site);
  StartPattern(design);
  StartPattern(run);
  // Switching on still raises its Resize; only the frames are held back.
  EXPECT_EQ(design.sink.resizes.size(), 1u);
  // The second control has no site and delivers frames, which shows that the camera was running
  // all the time.
  ASSERT_TRUE(PumpUntil([&] { return run.sink.frames() >= 5; }));
  EXPECT_EQ(design.sink.frames(), 0u);
}

TEST_F(CaptureCtrlTest, AFrameArrivingDuringOnFrameIsDropped) {
  Control c, clock;
  StartPattern(clock);
  int handled = 0;
  size_t clock_frames_meanwhile = 0;
  // A handler that lets the event loop run for three frame periods.
  c.sink.on_frame = [&] {
    // Only the first two frames are held up, so that the test can reach its four frames quickly.
    if (++handled > 2) return;
    const size_t before = clock.sink.frames();
    // Slightly longer than three periods of 40 ms, which are 120 ms. Events processed here could
    // enter OnFrame a second time if the control allowed it.
    Pump(130);
    clock_frames_meanwhile += clock.sink.frames() - before;
  };
  StartPattern(c);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 4; }));
  EXPECT_EQ(c.sink.max_depth, 1);  // never entered again
  // Meanwhile the event loop ran and other frames came: nothing waited for the handler.
  EXPECT_GE(clock_frames_meanwhile, 2u);
  // The frames dropped were never drawn, so the numbers raised stay consecutive.
  for (size_t i = 0; i < c.sink.frames(); ++i) EXPECT_EQ(c.sink.numbers[i], int64_t(i));
}

TEST_F(CaptureCtrlTest, DialogsNeedCaptureAndADriverThatHasThem) {
  Control c;
  EXPECT_FALSE(c.capture->DlgFormatQuery());
  EXPECT_FALSE(c.capture->DlgSourceQuery());
  EXPECT_FALSE(c.capture->DlgDisplayQuery());
  EXPECT_EQ(ErrorOf([&] { c.capture->DlgFormat(); }), 1101);
  EXPECT_EQ(ErrorOf([&] { c.capture->DlgSource(); }), 1101);
  EXPECT_EQ(ErrorOf([&] { c.capture->DlgDisplay(); }), 1101);
  EXPECT_EQ(ErrorOf([&] { c.capture->DlgCompression(); }), 1101);
  StartPattern(c);
  EXPECT_TRUE(c.capture->DlgFormatQuery());
  EXPECT_FALSE(c.capture->DlgSourceQuery());  // the test pattern has no settings
  EXPECT_FALSE(c.capture->DlgDisplayQuery());
  EXPECT_EQ(ErrorOf([&] { c.capture->DlgSource(); }), 1103);
  EXPECT_EQ(ErrorOf([&] { c.capture->DlgDisplay(); }), 1103);
  com::ErrorInfo error;
  EXPECT_EQ(uint32_t(c.capture->Invoke(16, com::InvokeKind::kMethod, {}, nullptr, &error)),
            0x800A044Fu);
  EXPECT_EQ(error.description, "Dialog Not Available");
  c.capture->SetCapture(false);
  EXPECT_EQ(c.capture->Invoke(15, com::InvokeKind::kMethod, {}, nullptr, &error),
            com::HResult(0x800A044D));
  EXPECT_EQ(error.description, "Capture Not Active");
}

TEST_F(CaptureCtrlTest, FormatDialogChangesTheSizeAndRaisesResize) {
  Control c;
  c.capture->SetAutoSize(false);
  c.control->SetExtent(100, 50);
  StartPattern(c);
  QStringList offered;
  video::CaptureDialogs::SetRunner([&](QDialog& dialog) {
    auto* sizes = dialog.findChild<QComboBox*>("sizes");
    if (!sizes) return int(QDialog::Rejected);
    for (int i = 0; i < sizes->count(); ++i) offered << sizes->itemText(i);
    sizes->setCurrentIndex(1);
    return int(QDialog::Accepted);
  });
  c.capture->DlgFormat();
  EXPECT_EQ(offered, (QStringList{"320 x 240", "640 x 480", "1280 x 720", "1920 x 1080"}));
  ASSERT_EQ(c.sink.resizes.size(), 2u);
  EXPECT_EQ(c.sink.resizes[1], std::make_pair(640, 480));
  EXPECT_EQ(c.capture->CaptureWidth(), 640);
  EXPECT_EQ(c.control->ExtentWidth(), 100);  // AutoSize off
  const size_t before = c.sink.frames();
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= before + 2; }));
  EXPECT_EQ(c.sink.headers.back().biWidth, 640);
  EXPECT_EQ(c.sink.sizes.back(), 640 * 480 * 3);
  // Cancelled: nothing changes but the Resize the dialog always raises.
  video::CaptureDialogs::SetRunner([](QDialog&) { return int(QDialog::Rejected); });
  c.capture->SetAutoSize(true);
  c.capture->DlgFormat();
  EXPECT_EQ(c.sink.resizes.back(), std::make_pair(640, 480));
  EXPECT_EQ(c.control->ExtentWidth(), 640);
}

// A driver dialog lets the event loop run, so a handler may switch capture off meanwhile.
TEST_F(CaptureCtrlTest, CaptureMayGoOffWhileADriverDialogIsOpen) {
  // Both dialogs run through the same steps, called by their dispatch numbers.
  for (int dialog : {13, 15}) {  // DlgFormat, DlgCompression
    Control c;
    StartPattern(c);
    video::CaptureDialogs::SetRunner([&](QDialog& d) {
      // Removes the capture window while the control is still inside the dialog call. When the
      // dialog returns, the control must notice this before it applies the choice.
      c.capture->SetCapture(false);
      // The compression dialog may have no size list, so the choice is made only where there is
      // one. It is accepted, yet must have no effect.
      if (auto* sizes = d.findChild<QComboBox*>("sizes")) sizes->setCurrentIndex(1);
      return int(QDialog::Accepted);
    });
    com::ErrorInfo error;
    // Losing the capture window during the dialog is not an error for the caller.
    EXPECT_EQ(c.capture->Invoke(dialog, com::InvokeKind::kMethod, {}, nullptr, &error), com::kOk)
        << error.description;
    EXPECT_FALSE(c.capture->Capture());
    EXPECT_EQ(c.capture->hWnd(), 0);
    EXPECT_EQ(c.sink.resizes.size(), 1u) << dialog;  // only the one of switching on
    // Capture comes on again as usual.
    video::CaptureDialogs::SetRunner({});
    // Shows that the interrupted dialog left nothing behind that would keep capture from starting.
    c.capture->SetCapture(true);
    const size_t before = c.sink.frames();
    ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() > before; }));
  }
}

// Unlike the dialogs, these calls raise no error when capture is off, and they must not leave an
// empty file either.
TEST_F(CaptureCtrlTest, CaptureToFileWithoutCaptureDoesNothing) {
  Control c;
  c.capture->CaptureSingleFrame(File("single.avi").string());
  c.capture->CaptureSequenceStart(File("sequence.avi").string());
  c.capture->CaptureSequenceStop();
  EXPECT_FALSE(std::filesystem::exists(File("single.avi")));
  EXPECT_FALSE(std::filesystem::exists(File("sequence.avi")));
}

TEST_F(CaptureCtrlTest, SingleFrameAndSequenceGoToFiles) {
  Control c;
  StartPattern(c);
  c.capture->CaptureSingleFrame(File("single.avi").string());
  auto single = video::FilmReader::Open(File("single.avi").string());
  ASSERT_TRUE(single);
  ASSERT_TRUE(single->GetFrame(0));
  EXPECT_TRUE(
      StampOf(single->GetFrame(0), reinterpret_cast<const uint8_t*>(single->GetFrame(0)) + 40));
  EXPECT_EQ(single->GetFrame(1), nullptr);

  c.capture->CaptureSequenceStart(File("sequence.avi").string());
  const size_t start = c.sink.frames();
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= start + 6; }));
  c.capture->CaptureSequenceStop();
  const int64_t last_raised = c.sink.numbers.back();
  auto film = video::FilmReader::Open(File("sequence.avi").string());
  ASSERT_TRUE(film);
  std::vector<int64_t> in_file;
  while (const BitmapInfoHeader* f = film->GetFrame(int64_t(in_file.size()))) {
    auto stamp = StampOf(f, reinterpret_cast<const uint8_t*>(f) + 40);
    ASSERT_TRUE(stamp);
    in_file.push_back(stamp->frame_number);
  }
  ASSERT_GE(in_file.size(), 5u);
  for (size_t i = 1; i < in_file.size(); ++i) EXPECT_EQ(in_file[i], in_file[0] + int64_t(i));
  // The raised frames were captured, too.
  EXPECT_NE(std::find(in_file.begin(), in_file.end(), c.sink.numbers[start + 2]), in_file.end());
  EXPECT_LE(in_file.front(), last_raised);
}

TEST_F(CaptureCtrlTest, SingleFrameDoesNotWaitForASlowPreview) {
  // The preview's next frame is 3 s away, longer than a single-frame capture waits.
  Control c;
  c.capture->SetPreviewRate(3000);
  StartPattern(c);
  // Gets the first frame out of the way; from here on the preview is silent for three seconds.
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 1; }));
  c.capture->CaptureSingleFrame(File("single.avi").string());
  auto single = video::FilmReader::Open(File("single.avi").string());
  ASSERT_TRUE(single);
  const BitmapInfoHeader* frame = single->GetFrame(0);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40));
  // The preview keeps its pace: no extra frame was raised for the capture.
  Pump(200);
  // Still the one frame from before the capture.
  EXPECT_EQ(c.sink.frames(), 1u);
}

// Goes through the ways in which site, control and preview can settle on a size, first with
// AutoSize and then with Stretch.
TEST_F(CaptureCtrlTest, PreviewShowsInsideItsSite) {
  Control c;
  host::ControlSite site(c.unknown, nullptr, true);
  site.show();
  StartPattern(c);
  EXPECT_EQ(site.size(), QSize(320, 240));  // AutoSize: the site follows the control
  auto* preview = site.control_window()->findChild<QWidget*>("CaptureWindow");
  ASSERT_TRUE(preview);
  EXPECT_TRUE(preview->isVisible());
  EXPECT_EQ(preview->geometry(), QRect(0, 0, 320, 240));
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 2; }));
  // Reads the preview as drawn. The two points lie 8 pixels apart in the stamp, one on black and
  // one on white, so a plain fill in either colour would fail.
  const QImage shot = preview->grab().toImage();
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(0, 0, 0));  // the stamp's first block
  EXPECT_EQ(shot.pixelColor(11, 3), QColor(255, 255, 255));

  // A container that resizes the control: the next frame puts the image size back.
  site.resize(500, 400);
  const size_t before = c.sink.frames();
  // The size is corrected when a frame arrives and not at the moment of resizing, so the test has
  // to wait for one.
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() > before; }));
  EXPECT_EQ(site.size(), QSize(320, 240));

  // Without AutoSize, Stretch makes the preview fill the control.
  c.capture->SetAutoSize(false);
  // With AutoSize off the next frame does not undo this size, which gives Stretch something other
  // than the image size to fill.
  site.resize(200, 100);
  c.capture->SetStretch(true);
  EXPECT_EQ(preview->geometry(), QRect(0, 0, 200, 100));
  c.capture->SetStretch(false);
  EXPECT_EQ(preview->geometry(), QRect(0, 0, 320, 240));
  // Only the preview changed its size; the site keeps what the container gave it.
  EXPECT_EQ(site.size(), QSize(200, 100));
}

TEST_F(CaptureCtrlTest, CompressionDialogChoosesTheSequenceCodec) {
  Control c;
  StartPattern(c);
  const uint32_t mjpg = video::MakeFourCC('M', 'J', 'P', 'G');
  video::CaptureDialogs::SetRunner([&](QDialog& dialog) {
    auto* codecs = dialog.findChild<QComboBox*>("compressor");
    // The codec is found by the code stored with its entry, not by its visible text. If it is not
    // offered the dialog is cancelled, and the format check further down fails.
    if (!codecs || codecs->findData(QVariant::fromValue(mjpg)) < 0) return int(QDialog::Rejected);
    codecs->setCurrentIndex(codecs->findData(QVariant::fromValue(mjpg)));
    return int(QDialog::Accepted);
  });
  c.capture->DlgCompression();
  c.capture->CaptureSequenceStart(File("mjpg.avi").string());
  const size_t start = c.sink.frames();
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= start + 3; }));
  c.capture->CaptureSequenceStop();
  auto film = video::FilmReader::Open(File("mjpg.avi").string());
  ASSERT_TRUE(film);
  // The stream is marked as compressed, while the frame read below is pixel data again. Its stamp
  // must have survived the lossy codec.
  EXPECT_EQ(film->StreamFormat().biCompression, mjpg);
  const BitmapInfoHeader* frame = film->GetFrame(0);
  ASSERT_TRUE(frame);
  EXPECT_TRUE(StampOf(frame, reinterpret_cast<const uint8_t*>(frame) + 40));
  // Raised frames stay uncompressed: the codec is for the file only.
  EXPECT_EQ(c.capture->Compression(), "");
}

// Capture goes off in the middle of raising a frame, so the control must get out of the event
// without using the window it has just given up.
TEST_F(CaptureCtrlTest, AHandlerMaySwitchCaptureOffInsideOnFrame) {
  Control c;
  c.sink.on_frame = [&] { c.capture->SetCapture(false); };
  StartPattern(c);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 1; }));
  EXPECT_FALSE(c.capture->Capture());
  EXPECT_EQ(c.capture->hWnd(), 0);
  // More than two frame periods of 40 ms, in which a frame still under way would show up.
  Pump(100);
  EXPECT_EQ(c.sink.frames(), 1u);
  // And on again, from outside.
  c.sink.on_frame = nullptr;
  c.capture->SetCapture(true);
  // The total counts the frame from before, so two new ones are needed.
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 3; }));
}

TEST_F(CaptureCtrlTest, LaterSinksGetTheFrameWhenAnEarlierOneSwitchesCaptureOff) {
  Sink second;  // outlives the control that holds it
  Control c;
  uint32_t cookie = 0;
  ASSERT_EQ(c.unknown.As<com::IConnectionPointContainer>()->Advise(_DVideoCaptureEvents::kIid,
                                                                   &second, &cookie),
            com::kOk);
  c.sink.on_frame = [&] { c.capture->SetCapture(false); };
  StartPattern(c);
  ASSERT_TRUE(PumpUntil([&] { return second.frames() >= 1; }));
  EXPECT_EQ(second.numbers, (std::vector<int64_t>{0}));  // its pixels were still there
  EXPECT_FALSE(c.capture->Capture());
}

// Adds a film of three frames, numbered 0 to 2, short enough to be played to its end in each test.
class PlaybackTest : public CaptureCtrlTest {
 protected:
  void SetUp() override {
    // The base has to run first, since it makes sure that there is a test pattern.
    CaptureCtrlTest::SetUp();
    film_ = File("three.avi");
    ASSERT_TRUE(WritePatternFilm(film_, 3, 1, 100, 320, 240));  // 10 ms a frame
  }
  std::filesystem::path film_;
};

TEST_F(PlaybackTest, ResetEndsCaptureAndPlaybackAndClearsTheFrameReadings) {
  Control c;
  StartPattern(c);
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 1; }));
  EXPECT_EQ(c.capture->Colors(), 24);
  // Called on a control in use, InitNew works as a reset: it ends what is running and clears what
  // the last frame had set.
  c.control->InitNew();
  EXPECT_FALSE(c.capture->Capture());
  EXPECT_EQ(c.capture->hWnd(), 0);
  EXPECT_EQ(c.capture->Colors(), 0);
  EXPECT_EQ(c.capture->Compression(), "");
  // The reset switched capture off for good: it comes on again when asked.
  StartPattern(c);
  const size_t before = c.sink.frames();
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() > before; }));

  c.capture->PlayAviLoop(film_.string());
  // Three more frames show that the loop is really playing before it is reset.
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= before + 3; }));
  c.control->InitNew();
  // An interval of 0 means that no film is playing; the tests below use it in the same way to wait
  // for the end.
  EXPECT_EQ(c.impl().playback_interval_ms(), 0);
  EXPECT_EQ(c.capture->Colors(), 0);
  const size_t after = c.sink.frames();
  // Five frame times of the 10 ms film.
  Pump(50);
  EXPECT_EQ(c.sink.frames(), after);
}

TEST_F(PlaybackTest, MissingFilePlaysNothingAndSwitchesCaptureOff) {
  Control c;
  StartPattern(c);
  c.capture->PlayAvi(File("missing.avi").string());
  // Capture goes off even though the film cannot be opened, and it is not switched back on.
  EXPECT_FALSE(c.capture->Capture());
  EXPECT_EQ(c.capture->hWnd(), 0);
  EXPECT_EQ(c.impl().playback_interval_ms(), 0);
  // The temporary stream is closed at the end of the statement, so the text is in the file before
  // it is opened as a film.
  std::ofstream(File("text.avi")) << "no film";
  c.capture->PlayAviLoop(File("text.avi").string());
  EXPECT_EQ(c.impl().playback_interval_ms(), 0);
  const size_t frames = c.sink.frames();
  // Neither the camera nor a film may raise anything more in this time.
  Pump(100);
  EXPECT_EQ(c.sink.frames(), frames);
}

TEST_F(PlaybackTest, PlayAviStopsAfterTheLastFrame) {
  Control c;
  c.capture->PlayAvi(film_.string());
  // The size is taken when playback starts: no event has been processed yet, so no frame has been
  // shown.
  EXPECT_EQ(c.control->ExtentWidth(), 320);  // AutoSize
  ASSERT_TRUE(PumpUntil([&] { return c.impl().playback_interval_ms() == 0; }));
  // Every frame once and in order, and none repeated when the film ends.
  EXPECT_EQ(c.sink.numbers, (std::vector<int64_t>{0, 1, 2}));
  EXPECT_EQ(c.capture->Colors(), 24);
  EXPECT_EQ(c.capture->Compression(), "");
  EXPECT_EQ(c.sink.sizes[0], 230400);
}

TEST_F(PlaybackTest, PlayAviLoopWrapsToTheFirstFrame) {
  Control c;
  c.capture->PlayAviLoop(film_.string());
  // Two rounds of three frames and the first one of a third, which covers the wrap twice.
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 7; }));
  c.capture->StopAvi();
  // Compares the first seven only, as more may have come by the time the wait noticed.
  EXPECT_EQ(std::vector<int64_t>(c.sink.numbers.begin(), c.sink.numbers.begin() + 7),
            (std::vector<int64_t>{0, 1, 2, 0, 1, 2, 0}));
  const size_t frames = c.sink.frames();
  Pump(50);
  EXPECT_EQ(c.sink.frames(), frames);
}

// 1000 / 15 is 66.67, and the interval drops the fraction.
TEST_F(PlaybackTest, FifteenFramesASecondGiveSixtySixMillisecondTicks) {
  ASSERT_TRUE(WritePatternFilm(File("fifteen.avi"), 2, 1, 15));
  Control c;
  c.capture->PlayAvi(File("fifteen.avi").string());
  EXPECT_EQ(c.impl().playback_interval_ms(), 66);
  c.capture->StopAvi();
  EXPECT_EQ(c.impl().playback_interval_ms(), 0);
}

// Above 100 frames a second the timer ticks every millisecond and each frame comes at its own
// time (a 10 ms tick would halve a 200 frames-a-second film); none is skipped.
TEST_F(PlaybackTest, FastFilmsTickEveryMillisecondAndPlayEveryFrame) {
  struct Case {
    uint32_t rate;
    int interval_ms;
  } cases[] = {{100, 10}, {101, 1}, {200, 1}, {1000, 1}};
  for (const Case& c : cases) {
    ASSERT_TRUE(WritePatternFilm(File("fast.avi"), 12, 1, c.rate));
    Control ctl;
    ctl.capture->PlayAvi(File("fast.avi").string());
    EXPECT_EQ(ctl.impl().playback_interval_ms(), c.interval_ms) << c.rate;
    ASSERT_TRUE(PumpUntil([&] { return ctl.impl().playback_interval_ms() == 0; })) << c.rate;
    std::vector<int64_t> all(12);
    std::iota(all.begin(), all.end(), 0);
    EXPECT_EQ(ctl.sink.numbers, all) << c.rate;
  }
}

TEST_F(PlaybackTest, ACapturedSequencePlaysBackFrameForFrame) {
  Control c;
  StartPattern(c);
  c.capture->CaptureSequenceStart(File("round.avi").string());
  // Eight frames raised while recording, of which at least six are required from the file below.
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 8; }));
  c.capture->CaptureSequenceStop();
  // Copied, because the sink's list is cleared for the frames of the playback.
  const std::vector<int64_t> live = c.sink.numbers;

  c.sink.numbers.clear();
  c.capture->PlayAvi(File("round.avi").string());
  EXPECT_FALSE(c.capture->Capture());
  // The film carries the camera's pace of 40 ms a frame.
  EXPECT_EQ(c.impl().playback_interval_ms(), 40);
  ASSERT_TRUE(PumpUntil([&] { return c.impl().playback_interval_ms() == 0; }));
  const std::vector<int64_t>& played = c.sink.numbers;
  ASSERT_GE(played.size(), 6u);
  // Every frame comes back, in order, with its stamp; the live frames are among them.
  for (size_t i = 1; i < played.size(); ++i) EXPECT_EQ(played[i], played[0] + int64_t(i));
  for (int64_t n : live) {
    // A live frame may have been raised before the recording took hold or after it ended. Only
    // those between the first and last recorded numbers have to be in the file.
    if (n >= played.front() && n <= played.back()) {
      EXPECT_NE(std::find(played.begin(), played.end(), n), played.end());
    }
  }
}

TEST_F(PlaybackTest, AHandlerMayStartAnotherFilm) {
  Control c;
  bool restarted = false;
  c.sink.on_frame = [&] {
    // Starts the second film from inside the first one's second frame. The flag makes sure that
    // this happens once.
    if (c.sink.frames() == 2 && !restarted) {
      restarted = true;
      c.capture->PlayAvi(film_.string());
    }
  };
  c.capture->PlayAvi(film_.string());
  // The restart happens inside a frame, so playback does not pass through 0 between the films and
  // this waits for the second one's end.
  ASSERT_TRUE(PumpUntil([&] { return c.impl().playback_interval_ms() == 0; }));
  // The new film starts at its first frame.
  EXPECT_EQ(c.sink.numbers, (std::vector<int64_t>{0, 1, 0, 1, 2}));
}

TEST_F(PlaybackTest, LaterSinksGetTheFrameWhenAnEarlierOneStopsPlayback) {
  Sink second;  // outlives the control that holds it
  Control c;
  uint32_t cookie = 0;
  ASSERT_EQ(c.unknown.As<com::IConnectionPointContainer>()->Advise(_DVideoCaptureEvents::kIid,
                                                                   &second, &cookie),
            com::kOk);
  c.sink.on_frame = [&] { c.capture->StopAvi(); };
  c.capture->PlayAviLoop(film_.string());
  ASSERT_TRUE(PumpUntil([&] { return second.frames() >= 1; }));
  EXPECT_EQ(second.numbers, (std::vector<int64_t>{0}));  // its pixels were still there
  EXPECT_EQ(c.impl().playback_interval_ms(), 0);
}

TEST_F(PlaybackTest, SwitchingCaptureOnStopsPlayback) {
  Control c;
  c.capture->PlayAviLoop(film_.string());
  // Makes sure that a film is playing; otherwise the check after switching on would prove nothing.
  ASSERT_GT(c.impl().playback_interval_ms(), 0);
  StartPattern(c);
  EXPECT_EQ(c.impl().playback_interval_ms(), 0);
}

TEST_F(PlaybackTest, PlaybackDrawsIntoTheControlsWindow) {
  Control c;
  QWidget parent;
  QWidget* window = c.control->Activate(&parent);
  ASSERT_TRUE(window);
  c.capture->PlayAvi(film_.string());
  // AutoSize has fitted the window to the film before the first frame is drawn.
  EXPECT_EQ(window->size(), QSize(320, 240));
  ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() >= 1; }));
  // Here the frame is on the control's own window and not on a separate preview window as with the
  // camera.
  const QImage shot = window->grab().toImage();
  // The frame's top-left block of the stamp (a 0 bit: black) is on the window.
  EXPECT_EQ(shot.pixelColor(3, 3), QColor(0, 0, 0));
  EXPECT_EQ(shot.pixelColor(11, 3), QColor(255, 255, 255));
}

TEST_F(PlaybackTest, PlayedFramesFollowStretchAndPreviewRateAndGoWithThePlayback) {
  const QColor back(0x30, 0x20, 0x10);
  Control c;
  c.capture->SetBackColor(com::Color{0x00102030});
  c.capture->SetAutoSize(false);
  QWidget parent;
  QWidget* window = c.control->Activate(&parent);
  ASSERT_TRUE(window);
  window->resize(400, 300);
  const auto pixel = [&](int x, int y) { return window->grab().toImage().pixelColor(x, y); };
  struct Case {
    bool stretch;
    int32_t preview_rate;
    bool top_left_drawn;  // the stamp's black corner block
    bool beyond_drawn;    // a point right of the image's own width
  };
  const Case cases[] = {{false, 1, true, false}, {true, 1, true, true}, {false, 0, false, false}};
  for (const Case& k : cases) {
    c.capture->SetStretch(k.stretch);
    c.capture->SetPreviewRate(k.preview_rate);
    const size_t before = c.sink.frames();
    c.capture->PlayAvi(film_.string());
    ASSERT_TRUE(PumpUntil([&] { return c.sink.frames() > before; }));
    EXPECT_EQ(pixel(3, 3), k.top_left_drawn ? QColor(0, 0, 0) : back)
        << k.stretch << k.preview_rate;
    EXPECT_EQ(pixel(350, 100) != back, k.beyond_drawn) << k.stretch << k.preview_rate;
    // Once the film has ended, the control shows its background again.
    ASSERT_TRUE(PumpUntil([&] { return c.impl().playback_interval_ms() == 0; }));
    EXPECT_EQ(pixel(3, 3), back);
  }
}

TEST_F(CaptureCtrlTest, SavesItsPersistentProperties) {
  Control c;
  // Allowed without a driver in that slot, because capture is off and nothing is connected.
  c.capture->SetDeviceNr(3);
  c.capture->SetAutoSize(false);
  c.capture->SetStretch(true);
  c.capture->SetPreviewRate(66);
  EXPECT_TRUE(c.control->IsModified());
  com::PropertyBag bag;
  c.control->Save(bag);
  EXPECT_EQ(bag.Read("DeviceNr")->ToI2(), 3);
  EXPECT_EQ(bag.Read("AutoSize")->ToBool(), false);
  EXPECT_EQ(bag.Read("Stretch")->ToBool(), true);
  EXPECT_EQ(bag.Read("PreviewRate")->ToI4(), 66);
  EXPECT_TRUE(bag.Read("BackColor"));
  // Whether capture is running is not saved, so a control that is loaded starts with it off, as
  // checked on the second control below.
  EXPECT_FALSE(bag.Read("Capture"));
  Control d;
  d.control->Load(bag);
  EXPECT_EQ(d.capture->DeviceNr(), 3);
  EXPECT_EQ(d.capture->PreviewRate(), 66);
  EXPECT_FALSE(d.capture->Capture());
  // A third control that has loaded nothing shows the defaults; they differ from all four values
  // saved above.
  Control fresh;
  EXPECT_EQ(fresh.capture->DeviceNr(), 0);
  EXPECT_TRUE(fresh.capture->AutoSize());
  EXPECT_FALSE(fresh.capture->Stretch());
  EXPECT_EQ(fresh.capture->PreviewRate(), 1);
  EXPECT_EQ(fresh.capture->Colors(), 0);
}

}  // namespace
