#pragma once
// The common shape of the six video controls on top of the framework base: the About box
// (-552) and the design-time look drawn from the control's toolbox bitmap. A control class
// derives from VideoControl<C, Disp, Events> and, besides what com::ControlBase asks for,
// declares `static constexpr int kToolboxBitmap`.
//
// Thread: the thread that created the control.

#include <QPainter>
#include <QWidget>

#include "com/control_base.h"
#include "frame/about_box.h"
#include "frame/toolbox_bitmap.h"

namespace video {

template <class C, class Disp, class Events>
class VideoControl : public com::ControlBase<C, Disp, Events> {
 public:
  void AboutBox() override { AboutBox::Show(); }

  void DrawDesign(QPainter& painter, const QRect& bounds) override {
    DrawToolboxBitmap(painter, nullptr, bounds, C::kToolboxBitmap);
  }
};

// The help strings that every control's type information follows.
inline std::string DispatchHelp(const std::string& control) {
  return "Dispatch interface for " + control + " Control";
}
inline std::string EventsHelp(const std::string& control) {
  return "Event interface for " + control + " Control";
}

}  // namespace video

// Registers control class C in the library: VIDEO_CONTROL_CLASS(CCodecCtrl, kClsidCodec,
// "Codec", kProgIdCodec, order). The user type name is "<coclass> Control".
#define VIDEO_CONTROL_CONCAT_(a, b) a##b
#define VIDEO_CONTROL_NAME_(line) VIDEO_CONTROL_CONCAT_(kControlRegistrar, line)
#define VIDEO_CONTROL_CLASS(C, clsid, coclass, prog_id, order_)                                   \
  static const com::ClassRegistrar VIDEO_CONTROL_NAME_(__LINE__)(com::ClassInfo{                  \
      clsid, coclass, prog_id, std::string(coclass) + " Control", C::kToolboxBitmap, C::kVisible, \
      []() -> const com::TypeDescription& { return C::Members().description(); },                 \
      []() -> const com::TypeDescription& { return C::EventsTable().description(); },             \
      &com::CreateInstance<C>, order_})
