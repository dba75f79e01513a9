#pragma once
// The VideoShow control: draws uncompressed frames. Draw paints at once and keeps no pointer
// to the frame (with AutoRedraw it keeps a copy to repaint from); Picture returns a picture
// object holding its own copy. No errors.
//
// Thread: the thread that created the control.

#include <cstdint>

#include "com/com_ptr.h"
#include "com/dispatch.h"

namespace video {

struct _DVideoShow : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{D7F215E6-A4F4-4487-B42C-512CBC303498}");

  virtual bool AutoSize() = 0;  // 1
  virtual void SetAutoSize(bool value) = 0;
  virtual bool Stretch() = 0;  // 2
  virtual void SetStretch(bool value) = 0;
  virtual bool AutoRedraw() = 0;  // 3
  virtual void SetAutoRedraw(bool value) = 0;
  virtual void Draw(std::intptr_t bmph, std::intptr_t data) = 0;                         // 4
  virtual com::Ptr<com::IDispatch> Picture(std::intptr_t bmph, std::intptr_t data) = 0;  // 5
  virtual com::Color BackColor() = 0;                                                    // -501
  virtual void SetBackColor(com::Color value) = 0;
  virtual void AboutBox() = 0;  // -552

 protected:
  ~_DVideoShow() = default;
};

struct _DVideoShowEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{3FC226A6-A21C-4BC5-8B78-52571F36A453}");

  // Carries no size, so a handler has to obtain the new dimensions itself.
  virtual void Resize() {}  // 1

 protected:
  ~_DVideoShowEvents() = default;
};

}  // namespace video
