#pragma once
// The capture drivers of this machine, numbered 0 to 9 as the capture-window service numbered
// them: the V4L2 cameras in /dev/videoN order, then the built-in test pattern "Testbild",
// unless the registry value below hides it (so a machine without any capture driver can be
// tested):
//   HKEY_CURRENT_USER\Software\VideoKit\Capture  "HideTestPattern" = DWORD 1
//
// Thread: any; every call looks at the devices afresh.

#include <memory>
#include <optional>
#include <string>

#include "media/capture/capture_device.h"

namespace video {

class CaptureService {
 public:
  static constexpr int kMaxDrivers = 10;
  static constexpr const char* kSettingsKey = "Software\\VideoKit\\Capture";
  static constexpr const char* kHideTestPatternValue = "HideTestPattern";

  // capGetDriverDescription: the description of driver `index`, nothing for an index out of
  // 0..9 or without a driver.
  static std::optional<std::string> DriverDescription(int index);
  // Connects driver `index`; nullptr when there is none or it cannot be opened, with the
  // reason in `error` when the driver gives one (a camera in use by another program).
  static std::unique_ptr<CaptureDevice> Connect(int index, std::string* error = nullptr);
  static bool TestPatternHidden();
};

}  // namespace video
