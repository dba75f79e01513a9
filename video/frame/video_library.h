#pragma once
// The type library of libvideo.so and the order in which its classes register.

#include "com/server_module.h"

namespace video {

// Registration order of the classes, as the library lists them.
enum ClassOrder {
  kOrderVideoCapture,
  kOrderVideoShow,
  kOrderFrameControl,
  kOrderConstantRate,
  kOrderCodec,
  kOrderCommand
};

const com::TypeLibraryInfo& VideoLibInfo();

}  // namespace video
