#include "media/show/video_show_ctrl.h"

#include <QPaintEvent>
#include <QPainter>
#include <QRegion>
#include <cstdlib>

#include "com/event_table.h"
#include "frame/frame_rules.h"
#include "frame/video_library.h"
#include "media/show/bitmap_picture.h"
#include "media/show/dib_draw.h"

namespace video {
namespace {

QColor ToQColor(com::Color c, const QWidget* w) {
  if (c.value & 0x80000000u) {
    // A system colour: the window system's button face, window or text colours.
    const QPalette& pal = w->palette();
    switch (c.value & 0xFF) {
      case 5:
        return pal.color(QPalette::Base);  // COLOR_WINDOW
      case 8:
        return pal.color(QPalette::Text);  // COLOR_WINDOWTEXT
      case 12:
        return pal.color(QPalette::Dark);  // COLOR_APPWORKSPACE
      default:
        return pal.color(QPalette::Button);  // COLOR_BTNFACE and the rest
    }
  }
  return QColor(int(c.value & 0xFF), int(c.value >> 8 & 0xFF), int(c.value >> 16 & 0xFF));
}

// The control's own window: paints nothing by itself but what the control says.
class VideoShowWindow : public QWidget {
 public:
  VideoShowWindow(QWidget* parent, CVideoShowCtrl* control) : QWidget(parent), control_(control) {
    setObjectName("VideoShow");
    // Pixels outside what Draw paints stay as they are, as on a window's device context.
    setAttribute(Qt::WA_OpaquePaintEvent);
  }

 protected:
  void paintEvent(QPaintEvent* event) override {
    QPainter painter(this);
    control_->Paint(this, painter, event->rect());
  }

 private:
  CVideoShowCtrl* control_;
};

}  // namespace

const com::MemberTable<CVideoShowCtrl>& CVideoShowCtrl::Members() {
  using M = com::Members<CVideoShowCtrl>;
  using D = _DVideoShow;
  static const com::MemberTable<CVideoShowCtrl> table(
      "_DVideoShow", D::kIid, DispatchHelp("VideoShow"),
      {M::Prop<&D::AutoSize, &D::SetAutoSize>(1, "AutoSize").Persist<&Props::auto_size>("AutoSize"),
       M::Prop<&D::Stretch, &D::SetStretch>(2, "Stretch"),
       M::Prop<&D::AutoRedraw, &D::SetAutoRedraw>(3, "AutoRedraw")
           .Persist<&Props::auto_redraw>("AutoRedraw"),
       M::Method<&D::Draw>(4, "Draw", {"bmph", "data"}),
       M::Get<&D::Picture>(5, "Picture", com::kNoFlags, {"bmph", "data"}),
       M::Prop<&D::BackColor, &D::SetBackColor>(com::kDispIdBackColor, "BackColor"),
       M::Method<&D::AboutBox>(com::kDispIdAboutBox, "AboutBox")});
  return table;
}

const com::EventTable<_DVideoShowEvents>& CVideoShowCtrl::EventsTable() {
  using E = com::Events<_DVideoShowEvents>;
  static const com::EventTable<_DVideoShowEvents> table(
      "_DVideoShowEvents", _DVideoShowEvents::kIid, EventsHelp("VideoShow"),
      {E::Event<&_DVideoShowEvents::Resize>(1, "Resize")});
  return table;
}

CVideoShowCtrl::CVideoShowCtrl() {
  ResetDefaults();
}

CVideoShowCtrl::~CVideoShowCtrl() {
  delete window_.data();
}

void CVideoShowCtrl::ResetDefaults() {
  props_ = {};
  last_size_ = QSize(-1, -1);
}

QWidget* CVideoShowCtrl::Activate(QWidget* parent) {
  if (!window_) {
    window_ = new VideoShowWindow(parent, this);
    window_->resize(extent_width_, extent_height_);
  }
  return window_;
}

void CVideoShowCtrl::AmbientPropertyChanged() {
  if (window_) window_->update();
}

QSize CVideoShowCtrl::ControlSize() const {
  return window_ ? window_->size() : QSize(extent_width_, extent_height_);
}

void CVideoShowCtrl::SetControlSize(int width, int height) {
  SetExtent(width, height);
  if (window_) window_->resize(width, height);
  if (site()) site()->OnControlResized(width, height);
}

void CVideoShowCtrl::SetAutoRedraw(bool value) {
  props_.auto_redraw = value;
  if (!props_.auto_redraw) backing_ = QImage();
  SetModified();
}

void CVideoShowCtrl::SetBackColor(com::Color value) {
  SetStockBackColor(value);
  if (window_) window_->update();
}

void CVideoShowCtrl::Draw(std::intptr_t bmph_address, std::intptr_t data_address) {
  if (data_address == 0 || bmph_address == 0) return;
  const auto* bmph = reinterpret_cast<const BitmapInfoHeader*>(bmph_address);
  const void* data = reinterpret_cast<const void*>(data_address);
  // A frame nothing here can draw changes nothing: no backing picture, no new window size. A
  // compressed frame is drawn decompressed, as DrawDib did; one that does not decode is not.
  if (!AcceptableFormat(*bmph) || !DibDraw::Drawable(bmph, data)) return;
  const QSize frame(bmph->biWidth, bmph->biHeight < 0 ? -bmph->biHeight : bmph->biHeight);

  bool resize_due = false;
  if (frame != last_size_) {
    last_size_ = frame;
    if (props_.auto_size) {
      SetControlSize(frame.width(), frame.height());
      resize_due = true;
    }
    if (props_.auto_redraw) backing_ = QImage();
  }
  if (props_.auto_redraw && backing_.isNull()) {
    backing_ = QImage(last_size_, QImage::Format_RGB32);
    backing_.fill(Qt::black);
  }
  const QSize destination = stretch_ ? ControlSize() : frame;

  if (props_.auto_redraw) {
    QPainter painter(&backing_);
    DibDraw::Draw(painter, QRect(QPoint(0, 0), frame), bmph, data, QRect());
  }
  if (window_ && window_->isVisible() && !destination.isEmpty()) {
    pending_ = {props_.auto_redraw ? nullptr : bmph, data, destination, true};
    window_->repaint(QRect(QPoint(0, 0), destination));
    pending_ = {};
  }
  if (resize_due) Raise<&_DVideoShowEvents::Resize>();
}

void CVideoShowCtrl::Paint(QWidget* window, QPainter& painter, const QRect& area) {
  if (pending_.active) {
    const QRect target(QPoint(0, 0), pending_.destination);
    // A repaint that was still due comes in the same pass as Draw's rectangle; what lies
    // outside that rectangle gets the ordinary repaint instead of being left stale.
    if (!target.contains(area)) {
      painter.save();
      painter.setClipRegion(QRegion(area).subtracted(target));
      Repaint(window, painter);
      painter.restore();
    }
    if (pending_.bmph) {
      DibDraw::Draw(painter, target, pending_.bmph, pending_.data, QRect());
    } else {
      painter.drawImage(target, backing_);
    }
    return;
  }
  Repaint(window, painter);
}

void CVideoShowCtrl::Repaint(QWidget* window, QPainter& painter) {
  if (!UserMode()) {
    DrawToolboxBitmap(painter, window, window->rect(), kToolboxBitmap);
    return;
  }
  painter.fillRect(window->rect(), ToQColor(StockBackColor(), window));
  if (props_.auto_redraw && !backing_.isNull())
    painter.drawImage(QRect(QPoint(0, 0), stretch_ ? window->size() : last_size_), backing_);
}

com::Ptr<com::IDispatch> CVideoShowCtrl::Picture(std::intptr_t bmph, std::intptr_t data) {
  if (bmph == 0 || data == 0) return {};
  QImage image = DibDraw::ToImage(reinterpret_cast<const BitmapInfoHeader*>(bmph),
                                  reinterpret_cast<const void*>(data));
  if (image.isNull()) return {};
  // A bitmap in the display's format, as a device-dependent bitmap is.
  return BitmapPicture::Create(image.convertToFormat(QImage::Format_RGB32));
}

VIDEO_CONTROL_CLASS(CVideoShowCtrl, kClsidVideoShow, "VideoShow", kProgIdVideoShow,
                    kOrderVideoShow);

}  // namespace video
