#pragma once
// The signatures of a server library's exported entry points, for hosts that dlsym them.

#include "com/guid.h"
#include "com/unknown.h"

namespace com {

using DllRegisterServerFn = HResult (*)();
using DllUnregisterServerFn = HResult (*)();
using DllGetClassObjectFn = HResult (*)(const Guid& clsid, const Guid& iid, void** out);
using DllCanUnloadNowFn = HResult (*)();

}  // namespace com
