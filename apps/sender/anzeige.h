#pragma once
// A view window of the sender (camera picture, encoder output or decoder output): one
// VideoShow control, VideoShow1, whose picture size the window follows.
//
// Thread: the user-interface thread.

#include <functional>
#include <string>

#include <QWidget>

#include "com/com_ptr.h"
#include "host/control_site.h"
#include "host/event_sink.h"
#include "sender/control_factory.h"
#include "video/video_show.h"

namespace sender {

class Anzeige : public QWidget {
 public:
  // `on_closed` gets the view name: the caption up to its first ":".
  Anzeige(const ControlFactory& factory, std::function<void(const std::string&)> on_closed,
          QWidget* main_window);
  ~Anzeige() override;

  com::Ptr<video::_DVideoShow> VideoShow1() const { return show_; }
  void SetCaption(const std::string& caption);
  std::string Caption() const;

 protected:
  void closeEvent(QCloseEvent* event) override;

 private:
  struct ResizeSink : host::EventSink<video::_DVideoShowEvents> {
    Anzeige* w = nullptr;
    void Resize() override { w->FitToPicture(); }
  };
  void FitToPicture();

  com::Ptr<video::_DVideoShow> show_;
  host::ControlSite* site_ = nullptr;
  ResizeSink sink_;
  host::EventConnection connection_;
  std::function<void(const std::string&)> on_closed_;
};

}  // namespace sender
