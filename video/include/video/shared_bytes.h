#pragma once
// Bytes that several parts of a program hold at once without a copy each: a framed frame
// handed to every sending connection (FrameControl's FramedFrame, ConstantRate's SendShared).
// They never change once shared.

#include <cstdint>
#include <memory>
#include <vector>

namespace video {

using SharedBytes = std::shared_ptr<const std::vector<uint8_t>>;

}  // namespace video
