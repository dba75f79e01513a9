#pragma once
// Places the widgets of a window designed in fixed positions so that every text fits the font
// in use. Each widget keeps its designed rectangle as its minimum; a label or button whose text
// needs more grows (a word-wrapped label in height, any other in width), and whatever the
// design put below or to the right of it moves on by as much, keeping the designed gaps. A
// container grows around its children, and the window around everything.
//
// Used on the GUI thread only.

#include <QHash>
#include <QRect>
#include <QSize>
#include <vector>

class QScrollArea;
class QWidget;

namespace kestrin {

class GrowLayout {
 public:
  // The designed rectangle of `widget` in its parent, in pixels. Widgets never placed here
  // are left alone.
  void Place(QWidget* widget, const QRect& design);
  QRect Design(QWidget* widget) const { return design_.value(widget); }
  // Before a placed widget is deleted.
  void Forget(QWidget* widget) { design_.remove(widget); }
  // Every widget of the group gets the size of the largest (pages stacked on one place, a
  // column of buttons).
  void SameSize(std::vector<QWidget*> group) { same_size_.push_back(std::move(group)); }
  // `widget` grows in height by as much as `leader` does (a picture beside the pages).
  void FollowHeight(QWidget* widget, QWidget* leader);
  // The placed widgets inside `host`, the widget of `area`, decide the host's size; the area
  // keeps its designed height (it scrolls) and grows in width to the host.
  void ScrollHost(QScrollArea* area, QWidget* host);

  // Lays out everything placed under `top` and returns the size `top` needs; never less than
  // `design`.
  QSize Apply(QWidget* top, const QSize& design);

  // The space a widget's text needs, frame and style margins included, at least `design`.
  static QSize TextNeed(QWidget* widget, const QSize& design);

 private:
  struct Item {
    QWidget* widget;
    QRect design;
    QSize size;
  };
  QSize Arrange(QWidget* container, const QSize& design);
  // The groups of SameSize take their largest member's size; a follower's height grows with
  // its leader's.
  void ShareSizes(std::vector<Item>& items) const;
  // Each item's left (horizontal) or top edge after the items before it on that axis grew.
  static std::vector<int> Pushed(const std::vector<Item>& items, bool horizontal);
  QSize Need(QWidget* widget, const QSize& design);

  QHash<QWidget*, QRect> design_;
  std::vector<std::vector<QWidget*>> same_size_;
  QHash<QWidget*, QWidget*> follow_height_;
  QHash<QWidget*, QWidget*> scroll_host_;  // area -> host
};

}  // namespace kestrin
