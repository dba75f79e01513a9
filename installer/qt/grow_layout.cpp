#include "qt/grow_layout.h"

#include <QAbstractButton>
#include <QGroupBox>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QStyle>
#include <algorithm>

namespace kestrin {

namespace {

bool OverlapX(const QRect& a, const QRect& b) {
  return a.left() < b.left() + b.width() && b.left() < a.left() + a.width();
}
bool OverlapY(const QRect& a, const QRect& b) {
  return a.top() < b.top() + b.height() && b.top() < a.top() + a.height();
}

}  // namespace

void GrowLayout::Place(QWidget* widget, const QRect& design) {
  design_[widget] = design;
}

void GrowLayout::FollowHeight(QWidget* widget, QWidget* leader) {
  follow_height_[widget] = leader;
}

void GrowLayout::ScrollHost(QScrollArea* area, QWidget* host) {
  scroll_host_[area] = host;
}

QSize GrowLayout::TextNeed(QWidget* widget, const QSize& design) {
  QSize need = design;
  if (auto* label = qobject_cast<QLabel*>(widget)) {
    if (label->text().isEmpty()) return need;
    const QRect inner = label->contentsRect();
    const int frame_w = label->width() - inner.width() + 2 * label->margin();
    const int frame_h = label->height() - inner.height() + 2 * label->margin();
    int flags = static_cast<int>(label->alignment());
    if (label->wordWrap()) flags |= Qt::TextWordWrap;
    const int width = std::max(1, design.width() - frame_w);
    const QRect text =
        label->fontMetrics().boundingRect(QRect(0, 0, width, 1 << 20), flags, label->text());
    need = need.expandedTo(QSize(text.width() + frame_w, text.height() + frame_h));
  } else if (auto* button = qobject_cast<QAbstractButton*>(widget)) {
    if (!button->text().isEmpty()) need = need.expandedTo(button->sizeHint());
  } else if (auto* box = qobject_cast<QGroupBox*>(widget)) {
    need = need.expandedTo(box->minimumSizeHint());
  }
  return need;
}

QSize GrowLayout::Need(QWidget* widget, const QSize& design) {
  if (auto* area = qobject_cast<QScrollArea*>(widget); area && scroll_host_.contains(area)) {
    QWidget* host = scroll_host_[area];
    const QSize inner = Arrange(host, QSize(0, 0));
    host->resize(inner);
    int width = inner.width() + 2 * area->frameWidth();
    if (inner.height() > design.height() - 2 * area->frameWidth())
      width += area->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, area);
    return QSize(std::max(design.width(), width), design.height());
  }
  // A container grows around its placed children, a text widget to its text.
  const QSize text = TextNeed(widget, design);
  return Arrange(widget, design).expandedTo(text);
}

QSize GrowLayout::Arrange(QWidget* container, const QSize& design) {
  std::vector<Item> items;
  for (QObject* child : container->children()) {
    auto* widget = qobject_cast<QWidget*>(child);
    if (!widget || !design_.contains(widget)) continue;
    const QRect d = design_[widget];
    items.push_back({widget, d, Need(widget, d.size())});
  }
  if (items.empty()) return design;

  ShareSizes(items);
  // A widget moves right by what the widgets to its left on its row grew, down by what the
  // widgets above it in its column grew; the designed gaps stay.
  const std::vector<int> x = Pushed(items, true);
  const std::vector<int> y = Pushed(items, false);
  std::vector<QPoint> at(items.size());
  for (size_t i = 0; i < items.size(); ++i) at[i] = QPoint(x[i], y[i]);

  // The container keeps the designed margin right of and below each child.
  QSize need = design;
  for (size_t i = 0; i < items.size(); ++i) {
    const Item& item = items[i];
    item.widget->setGeometry(QRect(at[i], item.size));
    const int right_margin = std::max(0, design.width() - item.design.left() - item.design.width());
    const int bottom_margin =
        std::max(0, design.height() - item.design.top() - item.design.height());
    need = need.expandedTo(QSize(at[i].x() + item.size.width() + right_margin,
                                 at[i].y() + item.size.height() + bottom_margin));
  }
  return need;
}

void GrowLayout::ShareSizes(std::vector<Item>& items) const {
  for (const auto& group : same_size_) {
    auto in_group = [&](const Item& item) {
      return std::find(group.begin(), group.end(), item.widget) != group.end();
    };
    QSize shared;
    for (const Item& item : items)
      if (in_group(item)) shared = shared.expandedTo(item.size);
    for (Item& item : items)
      if (in_group(item)) item.size = shared;
  }
  for (Item& item : items) {
    QWidget* leader = follow_height_.value(item.widget);
    if (!leader) continue;
    for (const Item& other : items)
      if (other.widget == leader)
        item.size.setHeight(item.design.height() + other.size.height() - other.design.height());
  }
}

std::vector<int> GrowLayout::Pushed(const std::vector<Item>& items, bool horizontal) {
  const auto start = [horizontal](const QRect& r) { return horizontal ? r.left() : r.top(); };
  const auto extent = [horizontal](const QSize& s) { return horizontal ? s.width() : s.height(); };
  const auto across = [horizontal](const QRect& a, const QRect& b) {
    return horizontal ? OverlapY(a, b) : OverlapX(a, b);
  };
  std::vector<size_t> order(items.size());
  for (size_t i = 0; i < items.size(); ++i) order[i] = i;
  std::sort(order.begin(), order.end(),
            [&](size_t a, size_t b) { return start(items[a].design) < start(items[b].design); });
  std::vector<int> at(items.size());
  for (size_t oi = 0; oi < order.size(); ++oi) {
    const size_t i = order[oi];
    const QRect& d = items[i].design;
    int pos = start(d);
    for (size_t oj = 0; oj < oi; ++oj) {
      const size_t j = order[oj];
      const QRect& e = items[j].design;
      const int gap = start(d) - (start(e) + extent(e.size()));
      if (gap >= 0 && across(d, e)) pos = std::max(pos, at[j] + extent(items[j].size) + gap);
    }
    at[i] = pos;
  }
  return at;
}

QSize GrowLayout::Apply(QWidget* top, const QSize& design) {
  return Arrange(top, design);
}

}  // namespace kestrin
