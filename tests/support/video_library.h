#pragma once
// The control library of this build, registered into the test's own system root
// (kit_test::TempSystemRoot), so that programs and hosts started by the test find it.
// Tests that include this link vhost.

#include "host/control_host.h"
#include "support/temp_system_root.h"

namespace kit_test {

// DllRegisterServer of <build>/lib/libvideo.so; its status (0 on success).
inline com::HResult RegisterVideoLibrary() {
  return host::RegisterServer(BuildDir() / "lib" / "libvideo.so", true);
}

}  // namespace kit_test
