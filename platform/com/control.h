#pragma once
// What a container and a control see of each other. IClientSite is the container's side
// (ambient properties, size changes); IControl is the control's side (activation, design-time
// drawing, reset, persistence). Both are called on the thread that created the control.

#include "com/dispatch.h"
#include "com/property_bag.h"

class QWidget;
class QPainter;
class QRect;
class QSize;

namespace com {

struct IClientSite : IUnknown {
  static constexpr Guid kIid = MakeGuid("{6F0B3C51-2D4A-4E8B-9C2B-7A1E5D0F3A01}");

  // Ambient user mode: false while the container is in design mode.
  virtual bool AmbientUserMode() = 0;
  virtual Color AmbientBackColor() = 0;
  // The control changed its own size (AutoSize); the container follows.
  virtual void OnControlResized(int width, int height) = 0;

 protected:
  ~IClientSite() = default;
};

struct IControl : IUnknown {
  static constexpr Guid kIid = MakeGuid("{6F0B3C51-2D4A-4E8B-9C2B-7A1E5D0F3A02}");

  virtual void SetClientSite(IClientSite* site) = 0;
  // In-place activation: a visible control creates its window as a child of `parent` and
  // returns it; an invisible control returns nullptr.
  virtual QWidget* Activate(QWidget* parent) = 0;
  virtual void AmbientPropertyChanged() = 0;
  // The design-time look inside `bounds`.
  virtual void DrawDesign(QPainter& painter, const QRect& bounds) = 0;
  virtual bool VisibleAtRunTime() = 0;

  // Fresh state: the control's defaults.
  virtual void InitNew() = 0;
  // Saved state: values the bag lacks take their defaults. Loading only stores values.
  virtual void Load(const PropertyBag& bag) = 0;
  virtual void Save(PropertyBag& bag) = 0;
  virtual void LoadStream(std::span<const uint8_t> bytes) = 0;
  virtual std::vector<uint8_t> SaveStream() = 0;
  virtual bool IsModified() = 0;

  // Extent in pixels.
  virtual int ExtentWidth() = 0;
  virtual int ExtentHeight() = 0;
  virtual void SetExtent(int width, int height) = 0;

 protected:
  ~IControl() = default;
};

// A framed grey box: the design-time look of a control that has no picture of its own.
void DrawPlainDesign(QPainter& painter, const QRect& bounds);

}  // namespace com
