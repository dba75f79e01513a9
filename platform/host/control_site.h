#pragma once
// The place of a visible control on a program's form: a QWidget that activates the control
// inside itself, follows the control's own size changes, and answers the ambient properties
// (user mode, background colour from the palette).
//
// Thread: the GUI thread.

#include <QWidget>

#include "com/com_ptr.h"
#include "com/control.h"

namespace host {

class ControlSite : public QWidget, public com::IClientSite {
 public:
  // `control` is any interface of the control; the site keeps a reference.
  ControlSite(com::Ptr<com::IUnknown> control, QWidget* parent = nullptr, bool user_mode = true);
  ~ControlSite() override;

  // The control's own window, or nullptr for an invisible control.
  QWidget* control_window() const { return window_; }
  void SetUserMode(bool user_mode);

  // IClientSite
  com::HResult QueryInterface(const com::Guid& iid, void** out) override;
  uint32_t AddRef() override { return 1; }  // owned by its Qt parent
  uint32_t Release() override { return 1; }
  bool AmbientUserMode() override { return user_mode_; }
  com::Color AmbientBackColor() override;
  void OnControlResized(int width, int height) override;

 protected:
  void resizeEvent(QResizeEvent* event) override;
  void paintEvent(QPaintEvent* event) override;

 private:
  com::Ptr<com::IControl> control_;
  QWidget* window_ = nullptr;
  bool user_mode_;
};

}  // namespace host
