#pragma once
// The VideoShow control: draws uncompressed frames into its window, optionally at the
// frames' size (AutoSize) or stretched to its own (Stretch), and keeps the last frame in a
// backing bitmap so that it can repaint itself (AutoRedraw). Picture hands a frame out as a
// picture object.
//
// Drawing a frame paints the window at once, as drawing into the window's device context
// did; a repaint the window system asks for shows the background and, with AutoRedraw, the
// backing bitmap.
//
// Thread: the thread that created the control.

#include <QImage>
#include <QPointer>
#include <QWidget>

#include "frame/video_control.h"
#include "video/video_lib.h"
#include "video/video_show.h"

namespace video {

struct BitmapInfoHeader;

class CVideoShowCtrl : public VideoControl<CVideoShowCtrl, _DVideoShow, _DVideoShowEvents> {
 public:
  static constexpr bool kVisible = true;
  static constexpr int kToolboxBitmap = kBitmapVideoShow;

  // The saved properties, with their defaults. Stretch is not saved and not reset: it is
  // false when the control is created.
  struct Props {
    bool auto_size = true;
    bool auto_redraw = true;
  };

  static const com::MemberTable<CVideoShowCtrl>& Members();
  static const com::EventTable<_DVideoShowEvents>& EventsTable();

  CVideoShowCtrl();
  ~CVideoShowCtrl() override;

  void ResetDefaults();
  QWidget* Activate(QWidget* parent) override;
  void AmbientPropertyChanged() override;

  bool AutoSize() override { return props_.auto_size; }
  void SetAutoSize(bool value) override { props_.auto_size = value; }
  bool Stretch() override { return stretch_; }
  void SetStretch(bool value) override { stretch_ = value; }
  bool AutoRedraw() override { return props_.auto_redraw; }
  void SetAutoRedraw(bool value) override;
  void Draw(std::intptr_t bmph, std::intptr_t data) override;
  com::Ptr<com::IDispatch> Picture(std::intptr_t bmph, std::intptr_t data) override;
  com::Color BackColor() override { return StockBackColor(); }
  void SetBackColor(com::Color value) override;

  // Called by the control's window.
  void Paint(QWidget* window, QPainter& painter, const QRect& area);

 private:
  // What Draw paints on the window, while it paints it.
  struct PendingDraw {
    const BitmapInfoHeader* bmph = nullptr;  // the frame itself, or null for the backing bitmap
    const void* data = nullptr;
    QSize destination;
    bool active = false;
  };

  // The repaint the window system asks for: background, then the backing bitmap.
  void Repaint(QWidget* window, QPainter& painter);
  QSize ControlSize() const;
  void SetControlSize(int width, int height);

  friend struct com::PropsAccess;
  Props props_;
  bool stretch_ = false;
  QSize last_size_{-1, -1};
  QImage backing_;  // null: none
  QPointer<QWidget> window_;
  PendingDraw pending_;
};

}  // namespace video
