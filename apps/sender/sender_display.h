#pragma once
// What the sender's frame pipeline shows: the two status lines and the three view windows.
// The main window implements it; tests may too.
//
// Thread: the user-interface thread.

#include <string>

#include "com/com_ptr.h"
#include "video/video_show.h"

namespace sender {

enum class SenderView { kKamerabild, kEncoder, kDecoder };

// What the pipeline shows; the main window implements it.
class SenderDisplay {
 public:
  virtual ~SenderDisplay() = default;
  virtual void SetStatusZeile1(const std::string& text) = 0;
  virtual void SetStatusZeile2(const std::string& text) = 0;
  virtual std::string StatusZeile2() = 0;
  // VideoShow1 of an open view window; null while that view is closed.
  virtual com::Ptr<video::_DVideoShow> ViewShow(SenderView view) = 0;
  virtual void SetViewCaption(SenderView view, const std::string& caption) = 0;
};

}  // namespace sender
