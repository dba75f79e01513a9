#pragma once
// Chooses the capture picture size for --size the way a user does it: through the driver's
// format dialog (the control offers no other way), answered by picking the size's entry.
//
// Thread: the GUI thread (the dialog runs there).

#include <string>

#include "video/video_capture.h"

namespace sender {

// True when the device now captures `width` x `height`; else `error` says why.
bool ChooseCaptureSize(video::_DVideoCapture& capture, int width, int height, std::string* error);

}  // namespace sender
