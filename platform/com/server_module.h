#pragma once
// The in-process server of one control library: its classes, the count of live objects and
// server locks for DllCanUnloadNow, the class factories, and self-registration.
//
// Each shared library links its own copy (symbols stay hidden), so every library has its own
// module. Classes add themselves at load time through a static ClassRegistrar.
//
// Thread: registration calls and factories run on the caller's thread; the counts are atomic.

#include <atomic>
#include <filesystem>
#include <string>
#include <vector>

#include "com/type_description.h"
#include "com/unknown.h"

namespace com {

struct ClassInfo {
  Guid clsid;
  std::string coclass;         // "Codec"
  std::string prog_id;         // "VIDEO.CodecCtrl.1"
  std::string user_type_name;  // "Codec Control"
  int toolbox_bitmap_id = 0;
  bool visible = false;  // visible at run time
  const TypeDescription& (*dispatch)() = nullptr;
  const TypeDescription& (*events)() = nullptr;
  IUnknown* (*create)() = nullptr;  // a new instance holding one reference
  int order = 0;                    // registration order among the library's classes
};

struct EnumDescription {
  std::string name;
  std::vector<std::pair<std::string, int32_t>> members;
};

struct TypeLibraryInfo {
  Guid libid;
  std::string name;  // "VideoLib"
  int major = 1, minor = 0;
  std::string help;
  std::vector<EnumDescription> enums;
};

struct IClassFactory : IUnknown {
  static constexpr Guid kIid = MakeGuid("{00000001-0000-0000-C000-000000000046}");
  virtual HResult CreateInstance(IUnknown* outer, const Guid& iid, void** out) = 0;
  virtual HResult LockServer(bool lock) = 0;

 protected:
  ~IClassFactory() = default;
};

// Misc-status bits of a control class.
inline constexpr uint32_t kMiscStatusVisible = 0x20191;
inline constexpr uint32_t kMiscStatusInvisible = 0x20491;

class ServerModule {
 public:
  static ServerModule& Instance();

  void AddClass(ClassInfo info);
  // Classes in registration order.
  const std::vector<ClassInfo>& classes() const { return classes_; }
  const ClassInfo* Find(const Guid& clsid) const;

  HResult GetClassObject(const Guid& clsid, const Guid& iid, void** out);
  HResult CanUnloadNow() const;

  void ObjectCreated() { ++objects_; }
  void ObjectDestroyed() { --objects_; }
  void Lock(bool lock) { lock ? ++locks_ : --locks_; }
  long live_objects() const { return objects_; }

  // The path of the shared library that contains this module.
  std::filesystem::path LibraryPath() const;

  // Type library first, then the classes; the first failure decides the result:
  // kSelfRegTypeLib, kSelfRegClass, or kOk.
  HResult RegisterServer(const TypeLibraryInfo& lib);
  HResult UnregisterServer(const TypeLibraryInfo& lib);

 private:
  std::vector<ClassInfo> classes_;
  std::atomic<long> objects_{0};
  std::atomic<long> locks_{0};
};

struct ClassRegistrar {
  explicit ClassRegistrar(ClassInfo info) { ServerModule::Instance().AddClass(std::move(info)); }
};

// The type library as text, as it is written beside the registry entries.
std::string DescribeTypeLibrary(const TypeLibraryInfo& lib, const std::vector<ClassInfo>& classes);

}  // namespace com
