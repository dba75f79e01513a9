#pragma once
// Defines the four exported entry points of an in-process server library. Use once per
// library, with a function that returns its type library description:
//   COM_EXPORT_SERVER(video::VideoLibInfo)

#include "com/server_module.h"

#define COM_EXPORT_SERVER(type_library_info)                                             \
  extern "C" __attribute__((visibility("default"))) com::HResult DllRegisterServer() {   \
    return com::ServerModule::Instance().RegisterServer(type_library_info());            \
  }                                                                                      \
  extern "C" __attribute__((visibility("default"))) com::HResult DllUnregisterServer() { \
    return com::ServerModule::Instance().UnregisterServer(type_library_info());          \
  }                                                                                      \
  extern "C" __attribute__((visibility("default"))) com::HResult DllGetClassObject(      \
      const com::Guid& clsid, const com::Guid& iid, void** out) {                        \
    return com::ServerModule::Instance().GetClassObject(clsid, iid, out);                \
  }                                                                                      \
  extern "C" __attribute__((visibility("default"))) com::HResult DllCanUnloadNow() {     \
    return com::ServerModule::Instance().CanUnloadNow();                                 \
  }
