/*
 * Hosts one control inside a QWidget and keeps the sizes of both in step. The constructor attaches
 * the site first and then activates the control, whose window, if there is one, sets the initial
 * size. Later size changes pass either way: from Qt through resizeEvent, or from the control
 * through OnControlResized. Without a window, the site paints the control's design-time look.
 */
#include "host/control_site.h"

#include <QPainter>
#include <QResizeEvent>

#include "host/control_host.h"

namespace host {

ControlSite::ControlSite(com::Ptr<com::IUnknown> control, QWidget* parent, bool user_mode)
    : QWidget(parent), control_(control.As<com::IControl>()), user_mode_(user_mode) {
  if (!control_) throw HostError("Object is not a control");
  control_->SetClientSite(this);
  window_ = control_->Activate(this);
  if (window_) {
    window_->move(0, 0);
    resize(window_->size());
  } else {
    resize(control_->ExtentWidth(), control_->ExtentHeight());
  }
}

ControlSite::~ControlSite() {
  // AddRef does not keep the site alive, so the control must drop its pointer before the site
  // goes.
  if (control_) control_->SetClientSite(nullptr);
}

com::HResult ControlSite::QueryInterface(const com::Guid& iid, void** out) {
  if (!out) return com::kPointer;
  if (iid == com::IUnknown::kIid || iid == com::IClientSite::kIid) {
    *out = static_cast<com::IClientSite*>(this);
    return com::kOk;
  }
  *out = nullptr;
  return com::kNoInterface;
}

void ControlSite::SetUserMode(bool user_mode) {
  user_mode_ = user_mode;
  // The new mode is stored first because the control may query AmbientUserMode during this call.
  control_->AmbientPropertyChanged();
  update();
}

com::Color ControlSite::AmbientBackColor() {
  const QColor c = palette().color(QPalette::Window);
  // Red goes in the low byte: red 0x11, green 0x22, blue 0x33 give 0x332211.
  return com::Color{uint32_t(c.red()) | uint32_t(c.green()) << 8 | uint32_t(c.blue()) << 16};
}

void ControlSite::OnControlResized(int width, int height) {
  resize(width, height);
  updateGeometry();
}

void ControlSite::resizeEvent(QResizeEvent* event) {
  if (window_ && window_->size() != event->size()) window_->resize(event->size());
  control_->SetExtent(event->size().width(), event->size().height());
  QWidget::resizeEvent(event);
}

void ControlSite::paintEvent(QPaintEvent*) {
  // Invisible controls, and visible ones without a window, show their design-time look.
  if (window_) return;
  QPainter painter(this);
  control_->DrawDesign(painter, rect());
}

}  // namespace host
