/*
 * Turns a class name into a live control by going from registry entry to library path, loaded
 * library, class factory and finally instance. CreateControl runs these steps in order, and each
 * needs the result of the one before. The table of loaded libraries in LoadLibrary is the only
 * state kept between calls. Failed lookups, loads and creations become HostError, while
 * RegisterServer hands the entry point's own result back.
 */
#include "host/control_host.h"

#include <dlfcn.h>

#include <map>
#include <mutex>

#include "com/server_entry_points.h"
#include "com/server_module.h"
#include "registry/registry.h"

namespace host {

namespace {

constexpr reg::Hive kClasses = reg::Hive::kClassesRoot;

// Loaded server libraries stay loaded for the life of the process: objects made by them may
// be alive anywhere in the program.
void* LoadLibrary(const std::filesystem::path& path) {
  static std::mutex mutex;
  static std::map<std::string, void*> loaded;
  // Held across dlopen as well, so two threads asking for the same path cannot both load it and
  // add an entry.
  std::lock_guard lock(mutex);
  auto it = loaded.find(path.string());
  if (it != loaded.end()) return it->second;
  // RTLD_NOW makes unresolved symbols fail here instead of at a later call. RTLD_LOCAL keeps the
  // equally named entry points of different servers apart.
  void* handle = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  if (!handle) throw HostError("Cannot load " + path.string() + ": " + dlerror());
  loaded.emplace(path.string(), handle);
  return handle;
}

template <class Fn>
Fn Entry(void* handle, const char* name, const std::filesystem::path& path) {
  void* sym = dlsym(handle, name);
  if (!sym) throw HostError(path.string() + " has no entry point " + name);
  return reinterpret_cast<Fn>(sym);
}

std::string Hex(com::HResult hr) {
  char buf[16];
  std::snprintf(buf, sizeof buf, "0x%08X", static_cast<uint32_t>(hr));
  return buf;
}

}  // namespace

com::Guid ResolveClass(std::string_view name) {
  // Only a braced id is taken directly. Any other text, even if it parses as a Guid, is looked up
  // as a ProgID.
  if (auto direct = com::Guid::Parse(name); direct && !name.empty() && name.front() == '{')
    return *direct;
  reg::Registry r;
  auto clsid = r.GetString(kClasses, std::string(name) + "\\CLSID", "");
  if (!clsid) throw HostError("Class not registered: " + std::string(name));
  auto guid = com::Guid::Parse(*clsid);
  if (!guid) throw HostError("Class not registered: " + std::string(name) + " (bad CLSID entry)");
  return *guid;
}

std::filesystem::path ServerPath(const com::Guid& clsid, std::string_view name) {
  reg::Registry r;
  auto path = r.GetString(kClasses, "CLSID\\" + clsid.ToString() + "\\InprocServer32", "");
  if (!path || path->empty()) throw HostError("Class not registered: " + std::string(name));
  return *path;
}

com::Ptr<com::IUnknown> CreateControl(std::string_view name) {
  const com::Guid clsid = ResolveClass(name);
  const std::filesystem::path path = ServerPath(clsid, name);
  void* lib = LoadLibrary(path);
  auto get_class_object = Entry<com::DllGetClassObjectFn>(lib, "DllGetClassObject", path);
  void* out = nullptr;
  com::HResult hr = get_class_object(clsid, com::IClassFactory::kIid, &out);
  // A success code with a null pointer counts as failure too.
  if (com::Failed(hr) || !out)
    throw HostError("Class not available: " + std::string(name) + " (" + Hex(hr) + ")");
  auto factory = com::Ptr<com::IClassFactory>::Adopt(static_cast<com::IClassFactory*>(out));
  // Cleared so that the old factory pointer cannot pass the null test after CreateInstance.
  out = nullptr;
  hr = factory->CreateInstance(nullptr, com::IUnknown::kIid, &out);
  if (com::Failed(hr) || !out)
    throw HostError("Cannot create " + std::string(name) + " (" + Hex(hr) + ")");
  auto obj = com::Ptr<com::IUnknown>::Adopt(static_cast<com::IUnknown*>(out));
  // An object without IControl is still returned, just not reset.
  if (auto control = obj.As<com::IControl>()) control->InitNew();
  return obj;
}

com::HResult RegisterServer(const std::filesystem::path& library, bool register_it) {
  // dlopen searches the system library directories for a name without a slash; an absolute path
  // names exactly the file the caller meant.
  const std::filesystem::path path = std::filesystem::absolute(library);
  void* lib = LoadLibrary(path);
  auto fn = Entry<com::DllRegisterServerFn>(
      lib, register_it ? "DllRegisterServer" : "DllUnregisterServer", path);
  return fn();
}

}  // namespace host
