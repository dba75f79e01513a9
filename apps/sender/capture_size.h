#pragma once
// Chooses the capture picture size for --size the way a user does it: through the driver's
// format dialog (the control offers no other way), answered by picking the size's entry.
//
// Thread: the GUI thread (the dialog runs there).

#include "base/result.h"
#include "video/video_capture.h"

namespace sender {

// The device now captures `width` x `height`; or the reason why not.
base::Result<void> ChooseCaptureSize(video::_DVideoCapture& capture, int width, int height);

}  // namespace sender
