#pragma once
// How the sender's windows make their controls: by ProgID through the host in the program,
// from test stand-ins in tests.
//
// Thread: the user-interface thread.

#include <functional>
#include <string_view>

#include "com/com_ptr.h"
#include "com/unknown.h"

namespace sender {

using ControlFactory = std::function<com::Ptr<com::IUnknown>(std::string_view prog_id)>;

// host::CreateControl: the registered control library.
ControlFactory HostControlFactory();

}  // namespace sender
