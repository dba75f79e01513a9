// The VideoShow control on the offscreen platform, checked on the pixels it shows.
#include <gtest/gtest.h>

#include <QApplication>
#include <QScreen>

#include "com/control.h"
#include "com/control_base.h"
#include "dib_test_frames.h"
#include "host/control_site.h"
#include "host/event_sink.h"
#include "media/codec/frame_compressor.h"
#include "media/show/bitmap_picture.h"
#include "media/show/video_show_ctrl.h"
#include "video/video_show.h"

namespace {

constexpr com::Color kRed{0x000000FF};  // 0x00BBGGRR
const QRgb kRedPixel = qRgb(255, 0, 0);

class ResizeSink : public host::EventSink<video::_DVideoShowEvents> {
 public:
  void Resize() override { ++resizes; }
  int resizes = 0;
};

// Pixels of colour(x, y) rather than a smooth picture, so each one can be checked.
kit_test::TestDib Frame(int w, int h, int seed = 0) {
  return kit_test::MakeDib(w, h, 24, false, [seed](int x, int y) {
    return qRgb((x * 37 + seed * 50) & 0xFF, (y * 53 + seed * 20) & 0xFF, 128 + seed);
  });
}

class VideoShowTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(true); }

  void Make(bool user_mode) {
    site_.reset();
    unknown_ = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CVideoShowCtrl>());
    show_ = unknown_.As<video::_DVideoShow>();
    unknown_.As<com::IControl>()->InitNew();
    site_ = std::make_unique<host::ControlSite>(unknown_, nullptr, user_mode);
    connection_ = host::Connect(show_, &sink_);
    show_->SetBackColor(kRed);
    site_->show();
    Pump();
  }
  void TearDown() override {
    connection_.Disconnect();
    site_.reset();
  }

  static void Pump() {
    for (int i = 0; i < 3; ++i) QApplication::processEvents();
  }
  void Draw(const kit_test::TestDib& dib) { show_->Draw(dib.bmph_address(), dib.data_address()); }
  QWidget* window() const { return site_->control_window(); }
  // A repaint of the whole control, as after it was covered, and its pixels.
  QImage Repainted() const {
    return window()->grab().toImage().convertToFormat(QImage::Format_RGB32);
  }
  // What the control shows now, without a repaint.
  QImage OnScreen() const {
    return site_->screen()
        ->grabWindow(site_->winId())
        .toImage()
        .convertToFormat(QImage::Format_RGB32);
  }

  // True when `image` shows `dib` with its top-left pixel at `at`, at its own size.
  static ::testing::AssertionResult Shows(const QImage& image, const kit_test::TestDib& dib,
                                          QPoint at = {}) {
    const QImage frame = kit_test::DibPicture(dib.bmph(), dib.data.data());
    for (int y = 0; y < frame.height(); ++y)
      for (int x = 0; x < frame.width(); ++x)
        if (image.pixel(at.x() + x, at.y() + y) != frame.pixel(x, y))
          return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
  }
  static ::testing::AssertionResult All(const QImage& image, QRect area, QRgb colour) {
    for (int y = area.top(); y <= area.bottom(); ++y)
      for (int x = area.left(); x <= area.right(); ++x)
        if (image.pixel(x, y) != colour)
          return ::testing::AssertionFailure() << "pixel " << x << "," << y;
    return ::testing::AssertionSuccess();
  }

  com::Ptr<com::IUnknown> unknown_;
  com::Ptr<video::_DVideoShow> show_;
  std::unique_ptr<host::ControlSite> site_;
  ResizeSink sink_;
  host::EventConnection connection_;
};

TEST_F(VideoShowTest, Defaults) {
  EXPECT_TRUE(show_->AutoSize());
  EXPECT_FALSE(show_->Stretch());
  EXPECT_TRUE(show_->AutoRedraw());
  EXPECT_EQ(window()->size(), QSize(100, 50));
  EXPECT_TRUE(All(Repainted(), window()->rect(), kRedPixel));
}

TEST_F(VideoShowTest, AutoSizeTakesTheFrameSizeAndRaisesResizeOnce) {
  Draw(Frame(64, 48));
  EXPECT_EQ(window()->size(), QSize(64, 48));
  EXPECT_EQ(site_->size(), QSize(64, 48));
  EXPECT_EQ(sink_.resizes, 1);
  EXPECT_TRUE(Shows(OnScreen(), Frame(64, 48)));
  Draw(Frame(64, 48, 1));
  Draw(Frame(64, 48, 2));
  EXPECT_EQ(sink_.resizes, 1);
  EXPECT_TRUE(Shows(Repainted(), Frame(64, 48, 2)));
  // Top-down frames of the same picture size are no new size.
  Draw(kit_test::MakeDib(64, 48, 24, true, kit_test::ExactPattern));
  EXPECT_EQ(sink_.resizes, 1);
  Draw(Frame(32, 24));
  EXPECT_EQ(window()->size(), QSize(32, 24));
  EXPECT_EQ(sink_.resizes, 2);
}

TEST_F(VideoShowTest, WithoutAutoSizeTheSizeStays) {
  show_->SetAutoSize(false);
  Draw(Frame(64, 48));
  EXPECT_EQ(window()->size(), QSize(100, 50));
  EXPECT_EQ(sink_.resizes, 0);
}

TEST_F(VideoShowTest, DrawWithoutDataDoesNothing) {
  const auto frame = Frame(64, 48);
  show_->Draw(frame.bmph_address(), 0);
  EXPECT_EQ(window()->size(), QSize(100, 50));
  EXPECT_EQ(sink_.resizes, 0);
  EXPECT_TRUE(All(OnScreen(), window()->rect(), kRedPixel));
  EXPECT_TRUE(All(Repainted(), window()->rect(), kRedPixel));
  // The size was not taken either: the next real frame of that size is a new size.
  Draw(frame);
  EXPECT_EQ(sink_.resizes, 1);
}

// Headers no view can draw (one datagram's worth of data behind them) change nothing: no
// window size, no backing picture, no event, and a real frame afterwards is drawn as ever.
TEST_F(VideoShowTest, FramesThatCannotBeDrawnChangeNothing) {
  struct Case {
    int32_t width, height;
    uint16_t bits;
    uint32_t compression;
  } cases[] = {{16384, 16384, 8, 0},
               {65536, 65536, 8, 0},
               {64, INT32_MIN, 24, 0},
               {INT32_MAX, 48, 24, 0},
               {8193, 1, 24, 0},
               {64, 48, 4, 0},
               {64, 48, 24, video::MakeFourCC('M', 'J', 'P', 'G')}};
  std::vector<uint8_t> data(4096, 0x55);
  for (const Case& c : cases) {
    kit_test::TestDib dib = Frame(8, 8);
    auto* h = reinterpret_cast<video::BitmapInfoHeader*>(dib.header.data());
    h->biWidth = c.width;
    h->biHeight = c.height;
    h->biBitCount = c.bits;
    h->biCompression = c.compression;
    show_->Draw(dib.bmph_address(), reinterpret_cast<std::intptr_t>(data.data()));
    EXPECT_EQ(window()->size(), QSize(100, 50)) << c.width << "x" << c.height;
  }
  EXPECT_EQ(sink_.resizes, 0);
  EXPECT_TRUE(All(Repainted(), window()->rect(), kRedPixel));
  Draw(Frame(64, 48));
  EXPECT_EQ(sink_.resizes, 1);
  EXPECT_TRUE(Shows(Repainted(), Frame(64, 48)));
}

// A compressed frame (the sender's "Encoder Ausgang") is drawn decompressed, on the screen
// and in a later repaint, with and without the backing picture.
TEST_F(VideoShowTest, CompressedFramesAreShownDecompressed) {
  for (bool auto_redraw : {true, false}) {
    show_->SetAutoRedraw(auto_redraw);
    auto compressor = video::FrameCompressor::Open(video::MakeFourCC('M', 'J', 'P', 'G'), 9000, 15);
    ASSERT_TRUE(compressor);
    const auto dib = kit_test::MakeDib(64, 48, 24, false, kit_test::MovingPattern(2));
    ASSERT_EQ(compressor->Compress(dib.bmph(), dib.data.data()), video::kIcErrOk);
    std::vector<uint8_t> header(
        reinterpret_cast<const uint8_t*>(compressor->format()),
        reinterpret_cast<const uint8_t*>(compressor->format()) + compressor->format_size());
    reinterpret_cast<video::BitmapInfoHeader*>(header.data())->biSizeImage = compressor->size();
    const std::vector<uint8_t> bytes(compressor->data(), compressor->data() + compressor->size());
    show_->Draw(reinterpret_cast<std::intptr_t>(header.data()),
                reinterpret_cast<std::intptr_t>(bytes.data()));
    EXPECT_EQ(window()->size(), QSize(64, 48));
    const QImage original = kit_test::DibPicture(dib.bmph(), dib.data.data());
    EXPECT_GT(kit_test::Psnr(OnScreen().copy(0, 0, 64, 48), original), 28.0) << auto_redraw;
    if (auto_redraw) {
      EXPECT_GT(kit_test::Psnr(Repainted().copy(0, 0, 64, 48), original), 28.0);
    }
  }
}

TEST_F(VideoShowTest, RepaintWithoutAutoRedrawShowsTheBackground) {
  show_->SetAutoRedraw(false);
  const auto frame = Frame(64, 48);
  Draw(frame);
  EXPECT_TRUE(Shows(OnScreen(), frame));  // drawn straight onto the window
  EXPECT_TRUE(All(Repainted(), window()->rect(), kRedPixel));
}

TEST_F(VideoShowTest, AutoRedrawOffAndOnAgain) {
  Draw(Frame(64, 48, 0));
  EXPECT_TRUE(Shows(Repainted(), Frame(64, 48, 0)));
  show_->SetAutoRedraw(false);
  EXPECT_TRUE(All(Repainted(), window()->rect(), kRedPixel));  // the backing bitmap is gone
  Draw(Frame(64, 48, 1));
  show_->SetAutoRedraw(true);
  EXPECT_TRUE(All(Repainted(), window()->rect(), kRedPixel));  // no new one before the next Draw
  Draw(Frame(64, 48, 2));
  EXPECT_EQ(sink_.resizes, 1);
  EXPECT_TRUE(Shows(Repainted(), Frame(64, 48, 2)));
}

TEST_F(VideoShowTest, WithoutStretchOnlyTheFrameRectangleIsDrawn) {
  show_->SetAutoSize(false);
  const auto frame = Frame(40, 30);
  for (bool redraw : {true, false}) {
    show_->SetAutoRedraw(redraw);
    // Something else on the window first: Draw must leave it alone outside the frame.
    Draw(Frame(100, 50, 3));
    Draw(frame);
    const QImage screen = OnScreen();
    EXPECT_TRUE(Shows(screen, frame)) << redraw;
    const QImage old =
        kit_test::DibPicture(Frame(100, 50, 3).bmph(), Frame(100, 50, 3).data.data());
    EXPECT_EQ(screen.copy(40, 0, 60, 50), old.copy(40, 0, 60, 50)) << redraw;
    EXPECT_EQ(screen.copy(0, 30, 100, 20), old.copy(0, 30, 100, 20)) << redraw;
  }
  show_->SetAutoRedraw(true);
  Draw(frame);
  const QImage repainted = Repainted();
  EXPECT_TRUE(Shows(repainted, frame));
  EXPECT_TRUE(All(repainted, QRect(40, 0, 60, 50), kRedPixel));
  EXPECT_TRUE(All(repainted, QRect(0, 30, 100, 20), kRedPixel));
}

// A Draw that comes while the window system still owes the control a repaint (here after a
// new BackColor) draws its frame and leaves the rest repainted, not stale.
TEST_F(VideoShowTest, DrawDuringAPendingRepaintKeepsTheRepaint) {
  constexpr com::Color kBlue{0x00FF0000};
  show_->SetAutoSize(false);
  const auto frame = Frame(40, 30);
  for (bool redraw : {true, false}) {
    show_->SetAutoRedraw(redraw);
    show_->SetBackColor(kRed);
    Draw(Frame(100, 50, 3));
    Pump();
    show_->SetBackColor(kBlue);
    Draw(frame);
    Pump();
    const QImage screen = OnScreen();
    EXPECT_TRUE(Shows(screen, frame)) << redraw;
    EXPECT_TRUE(All(screen, QRect(40, 0, 60, 50), qRgb(0, 0, 255))) << redraw;
    EXPECT_TRUE(All(screen, QRect(0, 30, 100, 20), qRgb(0, 0, 255))) << redraw;
  }
}

TEST_F(VideoShowTest, StretchFillsTheControl) {
  show_->SetAutoSize(false);
  show_->SetStretch(true);
  const auto frame = Frame(50, 25);
  for (bool redraw : {true, false}) {
    show_->SetAutoRedraw(redraw);
    Draw(frame);
    const QImage screen = OnScreen();
    const QImage picture = kit_test::DibPicture(frame.bmph(), frame.data.data());
    for (int y = 0; y < 50; y += 7)
      for (int x = 0; x < 100; x += 9)
        ASSERT_EQ(screen.pixel(x, y), picture.pixel(x / 2, y / 2)) << x << "," << y;
  }
}

TEST_F(VideoShowTest, DesignModeShowsTheToolboxPicture) {
  Make(false);
  const QImage image = Repainted();
  EXPECT_FALSE(All(image, window()->rect(), kRedPixel));
  EXPECT_EQ(image.pixel(0, 0), qRgb(0, 0, 0));  // the thin black frame
}

TEST_F(VideoShowTest, PictureIsANewObjectEachTime) {
  const auto frame = Frame(16, 12);
  auto a = show_->Picture(frame.bmph_address(), frame.data_address());
  auto b = show_->Picture(frame.bmph_address(), frame.data_address());
  ASSERT_TRUE(a && b);
  EXPECT_NE(a.get(), b.get());
  {
    auto picture = a.As<video::BitmapPicture>();
    ASSERT_TRUE(picture);
    EXPECT_TRUE(Shows(picture->image(), frame));
  }
  // Through the dispatch interface: Picture(bmph, data), then the picture's own members.
  const com::Variant args[] = {com::Variant(int64_t(frame.bmph_address())),
                               com::Variant(int64_t(frame.data_address()))};
  com::Variant result;
  ASSERT_EQ(show_->Invoke(show_->GetIDsOfNames("Picture"), com::InvokeKind::kPropertyGet, args,
                          &result, nullptr),
            com::kOk);
  auto disp = result.ToDispatch();
  ASSERT_TRUE(disp);
  EXPECT_NE(disp.get(), a.get());
  auto get = [&](const char* name) {
    com::Variant v;
    EXPECT_EQ(
        disp->Invoke(disp->GetIDsOfNames(name), com::InvokeKind::kPropertyGet, {}, &v, nullptr),
        com::kOk);
    return v;
  };
  EXPECT_EQ(get("Type").ToI4(), 1);
  EXPECT_EQ(get("Width").ToI4(), 423);  // 16 pixels at 96 per inch, in 0.01 mm
  EXPECT_EQ(get("Height").ToI4(), 318);
  EXPECT_NE(get("Handle").ToI8(), 0);
  EXPECT_NE(get("Handle").ToI8(),
            com::Variant(int64_t(b.As<video::BitmapPicture>()->Handle())).ToI8());
  // The control keeps no reference: the caller's is the only one.
  EXPECT_EQ(a->AddRef(), 2u);
  a->Release();
}

TEST_F(VideoShowTest, SavesAutoSizeAndAutoRedraw) {
  show_->SetAutoSize(false);
  show_->SetStretch(true);
  com::PropertyBag bag;
  unknown_.As<com::IControl>()->Save(bag);
  EXPECT_EQ(bag.Read("AutoSize")->ToBool(), false);
  EXPECT_EQ(bag.Read("AutoRedraw")->ToBool(), true);
  EXPECT_TRUE(bag.Read("BackColor"));
  EXPECT_FALSE(bag.Read("Stretch"));
}

}  // namespace
