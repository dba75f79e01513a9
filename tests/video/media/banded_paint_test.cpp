// Painting in bands: the same pixels as one draw, and no fill handed to Qt's worker threads.
#include <gtest/gtest.h>

#include <QPainter>
#include <QThreadPool>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <thread>

#include "dib_test_frames.h"
#include "media/show/banded_paint.h"

namespace {

// Qt's worker threads that this process has, by their name.
int PooledThreads() {
  int n = 0;
  for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
    std::string name;
    std::getline(std::ifstream(task.path() / "comm"), name);
    n += name == "Thread (pooled)";
  }
  return n;
}

// Qt's pool lets its threads go, and they are gone from the process.
void EndPooledThreads() {
  QThreadPool::globalInstance()->waitForDone();
  for (int i = 0; i < 500 && PooledThreads() > 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

TEST(PaintInBands, LargeDrawsStayOnThePaintingThreadWithTheSamePixels) {
  // A frame as the views get it: 24-bit rows, converted while drawn.
  QImage frame(320, 240, QImage::Format_BGR888);
  for (int y = 0; y < frame.height(); ++y)
    for (int x = 0; x < frame.width(); ++x) frame.setPixel(x, y, kit_test::ExactPattern(x, y));
  using Draw = std::function<void(QPainter&, const QRect&)>;
  const struct {
    const char* name;
    QRect target;
    Draw draw;
  } cases[] = {
      {"unscaled", QRect(0, 0, 320, 240),
       [&](QPainter& p, const QRect& t) { p.drawImage(t, frame); }},
      {"stretched", QRect(3, 5, 1280, 960),
       [&](QPainter& p, const QRect& t) { p.drawImage(t, frame); }},
      {"stretched unevenly, upside down", QRect(7, 2, 333, 517),
       [&](QPainter& p, const QRect& t) {
         p.translate(0, t.top() + t.bottom() + 1);
         p.scale(1, -1);
         p.drawImage(t, frame, QRect(10, 20, 300, 200));
       }},
      {"half transparent", QRect(0, 0, 1300, 1000),
       [&](QPainter& p, const QRect& t) { p.fillRect(t, QColor(10, 200, 30, 100)); }},
  };

  EndPooledThreads();  // the workers of earlier draws
  ASSERT_EQ(PooledThreads(), 0);
  std::vector<QImage> banded;
  for (const auto& c : cases) {
    QImage canvas(1300, 1000, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::gray);
    QPainter p(&canvas);
    p.setClipRect(QRect(0, 1, 1299, 998));  // a clip of the painter's own stays
    video::PaintInBands(p, c.target, [&] { c.draw(p, c.target); });
    p.end();
    banded.push_back(canvas);
  }
  EXPECT_EQ(PooledThreads(), 0);

  for (size_t i = 0; i < std::size(cases); ++i) {
    QImage canvas(1300, 1000, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::gray);
    QPainter p(&canvas);
    p.setClipRect(QRect(0, 1, 1299, 998));
    p.save();
    cases[i].draw(p, cases[i].target);
    p.restore();
    p.end();
    EXPECT_TRUE(canvas == banded[i]) << cases[i].name;
  }
  // The plain draws did use the workers: the count sees them.
  EXPECT_GT(PooledThreads(), 0);
  EndPooledThreads();  // none is still ending as the test program exits
}

}  // namespace
