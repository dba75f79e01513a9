#include "sender/status_line.h"

#include <cmath>

#include <QEvent>
#include <QFontMetricsF>
#include <QPainter>
#include <QStyleOption>
#include <QTextBoundaryFinder>

namespace sender {

StatusLine::StatusLine(QWidget* parent) : QLabel(parent) {
  setTextFormat(Qt::PlainText);
  setWordWrap(true);
}

const StatusLine::Word& StatusLine::WordOf(const QString& word) const {
  auto it = words_.find(word);
  if (it != words_.end()) return it->second;
  Word& w = words_[word];
  w.text.setText(word);
  w.text.setTextFormat(Qt::PlainText);
  w.text.setPerformanceHint(QStaticText::AggressiveCaching);
  w.text.prepare(QTransform(), font());
  w.advance = QFontMetricsF(font()).horizontalAdvance(word);
  return w;
}

const std::vector<StatusLine::Piece>& StatusLine::Pieces() const {
  const QString line = text();
  if (line == pieces_text_) return pieces_;  // an empty text has no pieces
  // Before any word of this text is taken, so no piece points at a word let go.
  if (words_.size() > kMaxWords) Forget();
  pieces_.clear();
  pieces_text_ = line;
  placed_width_ = -1;  // placed for another text
  // A label breaks where the line breaking rules allow it and, besides, behind any blank.
  QTextBoundaryFinder breaks(QTextBoundaryFinder::Line, line);
  qsizetype from = 0;
  for (qsizetype to = breaks.toNextBoundary(); to > from; to = breaks.toNextBoundary()) {
    while (from < to) {
      qsizetype end = from;
      while (end < to && line[end] != QLatin1Char(' ')) ++end;
      qsizetype next = end;
      while (next < to && line[next] == QLatin1Char(' ')) ++next;
      pieces_.push_back(
          {end > from ? &WordOf(line.mid(from, end - from)) : nullptr, int(next - end)});
      from = next;
    }
  }
  return pieces_;
}

// Greedy, as a word-wrapped label fills its rows: a word that does not fit behind the one
// before starts the next row, and the blanks before it stay at the end of the row above.
const std::vector<StatusLine::Placed>& StatusLine::Layout(qreal width) const {
  const std::vector<Piece>& pieces = Pieces();
  if (width == placed_width_) return placed_;
  placed_.clear();
  placed_width_ = width;
  const QFontMetricsF metrics(font());
  const qreal blank = metrics.horizontalAdvance(QLatin1Char(' '));
  const qreal row_height = RowHeight() + metrics.leading();
  qreal x = 0, y = 0;
  bool row_has_word = false;
  for (const Piece& piece : pieces) {
    if (piece.word) {
      qreal at = x;
      if (row_has_word && at + piece.word->advance > width) {
        at = 0;
        y += row_height;
      }
      placed_.push_back({piece.word, QPointF(at, y)});
      x = at + piece.word->advance;
      row_has_word = true;
    }
    x += piece.blanks * blank;
  }
  return placed_;
}

// A label's rows are whole pixels high.
qreal StatusLine::RowHeight() const {
  return std::round(QFontMetricsF(font()).height());
}

qreal StatusLine::BlockHeight(const std::vector<Placed>& placed) const {
  const qreal rows_above = placed.empty() ? 0 : placed.back().at.y();
  return rows_above + RowHeight();
}

// QLabel's own rule: the margin all round, and with a frame but no indent of its own half an
// "x" on the aligned side.
QRectF StatusLine::TextRect(int width, int height) const {
  QRectF r = QRect(0, 0, width, height).marginsRemoved(contentsMargins());
  r.adjust(margin(), margin(), -margin(), -margin());
  int indent = this->indent();
  if (indent < 0 && frameWidth() > 0) indent = fontMetrics().horizontalAdvance(u'x') / 2 - margin();
  if (indent > 0) {
    if (alignment() & Qt::AlignLeft) r.setLeft(r.left() + indent);
    if (alignment() & Qt::AlignRight) r.setRight(r.right() - indent);
    if (alignment() & Qt::AlignTop) r.setTop(r.top() + indent);
    if (alignment() & Qt::AlignBottom) r.setBottom(r.bottom() - indent);
  }
  return r;
}

int StatusLine::heightForWidth(int width) const {
  // As QLabel measures: a whole "x" of indent and the margins off the width.
  const QMargins m = contentsMargins();
  int extra = 2 * margin();
  int indent = this->indent();
  if (indent < 0 && frameWidth() > 0) indent = fontMetrics().horizontalAdvance(u'x') - 2 * margin();
  int horizontal = extra, vertical = extra;
  if (indent > 0) {
    if (alignment() & (Qt::AlignLeft | Qt::AlignRight)) horizontal += indent;
    if (alignment() & (Qt::AlignTop | Qt::AlignBottom)) vertical += indent;
  }
  const qreal room = std::max(width, minimumWidth()) - horizontal - m.left() - m.right();
  const int text_height = int(std::ceil(BlockHeight(Layout(room))));
  return std::max(text_height + vertical + m.top() + m.bottom(), minimumHeight());
}

void StatusLine::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  drawFrame(&painter);
  const QRectF r = TextRect(width(), height());
  const std::vector<Placed>& placed = Layout(r.width());
  if (placed.empty()) return;
  qreal top = r.top();
  if (alignment() & Qt::AlignVCenter) top += (r.height() - BlockHeight(placed)) / 2;
  if (alignment() & Qt::AlignBottom) top = r.bottom() - BlockHeight(placed);
  QStyleOption option;
  option.initFrom(this);
  painter.setPen(option.palette.color(foregroundRole()));
  painter.setClipRect(contentsRect());
  for (const Placed& p : placed)
    painter.drawStaticText(QPointF(r.left() + p.at.x(), top + p.at.y()), p.word->text);
}

void StatusLine::Forget() const {
  words_.clear();
  pieces_.clear();
  pieces_text_.clear();
  placed_.clear();
  placed_width_ = -1;
}

void StatusLine::changeEvent(QEvent* event) {
  if (event->type() == QEvent::FontChange) Forget();
  QLabel::changeEvent(event);
}

}  // namespace sender
