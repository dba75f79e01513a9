#pragma once
// A status line whose text wraps and repeats the same few words over and over: with many
// receivers the sender's second line holds a fill level per receiver ("10%(3)"), new every
// frame. A plain label shapes the whole text anew twice per frame (once for the height it
// needs, once to draw it), which with 100 receivers costs more than sending the frame to all
// of them. This one shapes each distinct piece between two break opportunities once and keeps
// it; a new text only places pieces it already knows, for the height and the drawing alike.
//
// It stays a QLabel: text(), setText() and the frame work as there, and the pieces sit where
// a word-wrapped, left-aligned label puts them: the same break opportunities (the Unicode line
// breaking rules), the blanks at a break hang at the end of the row, and the label's indent
// and margins hold.
//
// Thread: the user-interface thread.

#include <unordered_map>
#include <vector>

#include <QLabel>
#include <QStaticText>

namespace sender {

class StatusLine : public QLabel {
 public:
  explicit StatusLine(QWidget* parent);

  bool hasHeightForWidth() const override { return true; }
  int heightForWidth(int width) const override;

 protected:
  void paintEvent(QPaintEvent* event) override;
  void changeEvent(QEvent* event) override;

 private:
  struct Word {
    QStaticText text;
    qreal advance = 0;
  };
  // A piece of the text up to a break opportunity: its word and the blanks behind it.
  struct Piece {
    const Word* word;  // null for blanks alone
    int blanks;
  };
  struct Placed {
    const Word* word;
    QPointF at;  // top left, relative to the text's rectangle
  };
  // text() cut at its break opportunities; kept while the text stays.
  const std::vector<Piece>& Pieces() const;
  // The words of text() placed in `width`; kept for the next call with the same text and width.
  const std::vector<Placed>& Layout(qreal width) const;
  const Word& WordOf(const QString& word) const;
  // Where the words go inside a label of `width` x `height`, as QLabel has it.
  QRectF TextRect(int width, int height) const;
  qreal RowHeight() const;
  qreal BlockHeight(const std::vector<Placed>& placed) const;
  void Forget() const;

  static constexpr size_t kMaxWords = 512;  // the same few figures recur; anything else is let go
  mutable std::unordered_map<QString, Word> words_;
  mutable std::vector<Piece> pieces_;
  mutable QString pieces_text_;
  mutable std::vector<Placed> placed_;
  mutable qreal placed_width_ = -1;
};

}  // namespace sender
