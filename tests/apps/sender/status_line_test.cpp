// The sender's status line measures and draws its text exactly as a word-wrapped QLabel does,
// whatever the width, the font and the text before.
#include <gtest/gtest.h>

#include <cstdlib>

#include <QImage>
#include <QLabel>

#include "sender/status_line.h"

namespace {

QString Figures(int receivers, bool negative) {
  QString text = QStringLiteral(" RGB(24), MJPG:7500, 3/15, 230400>2498=1.1%, Puffer:");
  for (int i = 0; i < receivers; ++i)
    text += QStringLiteral(" %1%(%2)").arg(negative && i % 2 ? -1 : (i % 3 ? 10 : 5)).arg(i % 12);
  return text;
}

void LookLikeTheStatusLine(QLabel& label, const QFont& font, const QString& text) {
  label.setFrameStyle(QFrame::Panel | QFrame::Sunken);
  label.setWordWrap(true);
  label.setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
  label.setAutoFillBackground(true);
  label.setFont(font);
  label.setText(text);
}

TEST(StatusLine, MeasuresAndDrawsLikeAWrappedLabel) {
  // One line for every case: what it knew of the text and the font before must not leak.
  QLabel* line = new sender::StatusLine(nullptr);
  const std::unique_ptr<QLabel> owner(line);
  struct Case {
    int scale;
    int receivers;
    bool negative;
  } cases[] = {{1, 0, false},  {1, 40, false},  {1, 40, true}, {3, 40, true},
               {3, 12, false}, {2, 100, false}, {1, 100, true}};
  for (const Case& c : cases) {
    QFont font = QLabel().font();
    font.setPointSize(font.pointSize() * c.scale);
    const QString text = Figures(c.receivers, c.negative);
    QLabel plain;
    LookLikeTheStatusLine(plain, font, text);
    LookLikeTheStatusLine(*line, font, text);
    const std::string what =
        "scale " + std::to_string(c.scale) + ", " + std::to_string(c.receivers) + " receivers";
    for (int width = 60; width < 900; width += 7)
      ASSERT_EQ(line->heightForWidth(width), plain.heightForWidth(width)) << what << ", " << width;
    for (int width : {120, 365, 700}) {
      // Taller than the text needs: the rows sit in the middle.
      const int height = plain.heightForWidth(width) + 30;
      plain.resize(width, height);
      line->resize(width, height);
      const QImage expected = plain.grab().toImage();
      const QImage drawn = line->grab().toImage();
      ASSERT_EQ(drawn.size(), expected.size()) << what;
      // On a high-density screen the edges of large glyphs may shade a little otherwise; a
      // glyph out of place differs by far more.
      int differing = 0;
      for (int y = 0; y < drawn.height(); ++y)
        for (int x = 0; x < drawn.width(); ++x)
          differing += std::abs(qGray(drawn.pixel(x, y)) - qGray(expected.pixel(x, y))) > 64;
      EXPECT_EQ(differing, 0) << what << ", " << width << " px wide";
    }
  }
}

}  // namespace
