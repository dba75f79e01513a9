#pragma once
// The control library VideoLib 1.0 as a program sees it: the class ids and ProgIDs of the six
// controls and the enumeration UdpTcp. The interfaces are in one header per control.

#include <cstdint>

#include "com/guid.h"

namespace video {

inline constexpr com::Guid kLibId = com::MakeGuid("{5EF033B7-258A-4CD6-B148-2D6321C532DF}");

inline constexpr com::Guid kClsidVideoCapture =
    com::MakeGuid("{6DEAFA4C-A007-4D55-B018-B740B8CCB156}");
inline constexpr com::Guid kClsidVideoShow =
    com::MakeGuid("{84B872DB-AB2F-4658-AA16-829D48EADC58}");
inline constexpr com::Guid kClsidFrameControl =
    com::MakeGuid("{435BD9A7-F937-4F9E-B4C8-89438EE19C7A}");
inline constexpr com::Guid kClsidConstantRate =
    com::MakeGuid("{9DFE6940-9C0B-4E59-B79A-D5979C575E0F}");
inline constexpr com::Guid kClsidCodec = com::MakeGuid("{804735A4-F09F-428E-AAC7-F7A200D0A2E2}");
inline constexpr com::Guid kClsidCommand = com::MakeGuid("{A5208917-1B77-4619-9FAE-057429D34727}");

inline constexpr const char* kProgIdVideoCapture = "VIDEO.VideoCaptureCtrl.1";
inline constexpr const char* kProgIdVideoShow = "VIDEO.VideoShowCtrl.1";
inline constexpr const char* kProgIdFrameControl = "VIDEO.FrameControlCtrl.1";
inline constexpr const char* kProgIdConstantRate = "VIDEO.ConstantRateCtrl.1";
inline constexpr const char* kProgIdCodec = "VIDEO.CodecCtrl.1";
inline constexpr const char* kProgIdCommand = "VIDEO.CommandCtrl.1";

// Transport of a ConstantRate control. The datagram member is spelled UPD.
enum UdpTcp : int16_t { UPD = 0, TCP = 1 };

}  // namespace video
