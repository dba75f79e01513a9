#pragma once
// Creates controls the way an ActiveX container does: the ProgID (or "{clsid}") is looked up
// in HKEY_CLASSES_ROOT, the registered in-process server is loaded with dlopen, and its class
// factory makes the instance, which is then reset to its defaults (InitNew).
//
// Thread: the thread that will own the control (its GUI thread).

#include <filesystem>
#include <stdexcept>
#include <string>
#include <string_view>

#include "com/com_ptr.h"
#include "com/control.h"
#include "com/unknown.h"

namespace host {

class HostError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// The class id that a ProgID names, or the id itself when given as "{...}". Throws HostError
// "Class not registered: <name>" when the registry does not know it.
com::Guid ResolveClass(std::string_view prog_id_or_clsid);

// The registered in-process server of a class. Throws HostError.
std::filesystem::path ServerPath(const com::Guid& clsid, std::string_view name_for_errors);

// A new, reset instance. Throws HostError naming the ProgID when the class is not registered,
// its library cannot be loaded, or the factory refuses.
com::Ptr<com::IUnknown> CreateControl(std::string_view prog_id_or_clsid);

template <class I>
com::Ptr<I> CreateControl(std::string_view prog_id_or_clsid) {
  com::Ptr<I> typed = CreateControl(prog_id_or_clsid).template As<I>();
  if (!typed) throw HostError("Interface not supported by " + std::string(prog_id_or_clsid));
  return typed;
}

// Loads a server library and calls DllRegisterServer (register = true) or
// DllUnregisterServer. Returns the entry point's result; throws HostError when the library
// cannot be loaded or lacks the entry point.
com::HResult RegisterServer(const std::filesystem::path& library, bool register_it);

}  // namespace host
