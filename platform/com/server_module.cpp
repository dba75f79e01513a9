#include "com/server_module.h"

#include <dlfcn.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "registry/registry.h"
#include "sysroot/system_root.h"

namespace com {

namespace {

class ClassFactory final : public IClassFactory {
 public:
  explicit ClassFactory(const ClassInfo& info) : info_(info) {
    ServerModule::Instance().ObjectCreated();
  }
  ~ClassFactory() { ServerModule::Instance().ObjectDestroyed(); }

  HResult QueryInterface(const Guid& iid, void** out) override {
    if (!out) return kPointer;
    if (iid == IUnknown::kIid || iid == IClassFactory::kIid) {
      *out = static_cast<IClassFactory*>(this);
      AddRef();
      return kOk;
    }
    *out = nullptr;
    return kNoInterface;
  }
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override {
    uint32_t n = --refs_;
    if (n == 0) delete this;
    return n;
  }
  HResult CreateInstance(IUnknown* outer, const Guid& iid, void** out) override {
    if (!out) return kPointer;
    *out = nullptr;
    // Objects cannot be built as part of an outer object, so a non-null outer is refused before
    // anything is created.
    if (outer) return kNoAggregation;
    IUnknown* obj = info_.create();
    if (!obj) return kFail;
    HResult hr = obj->QueryInterface(iid, out);
    // Gives up the reference held since create(). On success the one taken by QueryInterface keeps
    // the object for the caller; on failure nothing here still holds it.
    obj->Release();
    return hr;
  }
  HResult LockServer(bool lock) override {
    ServerModule::Instance().Lock(lock);
    return kOk;
  }

 private:
  const ClassInfo& info_;
  std::atomic<uint32_t> refs_{0};
};

constexpr const char* kDispatchProxyStub = "{00020420-0000-0000-C000-000000000046}";
constexpr reg::Hive kClasses = reg::Hive::kClassesRoot;

std::string Version(const TypeLibraryInfo& lib) {
  return std::to_string(lib.major) + "." + std::to_string(lib.minor);
}

std::filesystem::path TypeLibraryFile(const TypeLibraryInfo& lib) {
  return sysroot::SystemRoot::SystemDir() / (lib.name + ".tlb");
}

// Describes one dispatch interface under its identifier and ties it to the library by libid and
// version, which must match the TypeLib key written by RegisterServer.
void WriteInterfaceKey(reg::Registry& r, const TypeDescription& d, const TypeLibraryInfo& lib) {
  std::string key = "Interface\\" + d.iid.ToString();
  r.SetValue(kClasses, key, "", reg::Value::Sz(d.name));
  r.SetValue(kClasses, key + "\\ProxyStubClsid32", "", reg::Value::Sz(kDispatchProxyStub));
  r.SetValue(kClasses, key + "\\TypeLib", "", reg::Value::Sz(lib.libid.ToString()));
  r.SetValue(kClasses, key + "\\TypeLib", "Version", reg::Value::Sz(Version(lib)));
}

}  // namespace

// The instance is built on first use, so static initializers in other source files can call this
// in whatever order they run.
ServerModule& ServerModule::Instance() {
  static ServerModule module;
  return module;
}

void ServerModule::AddClass(ClassInfo info) {
  classes_.push_back(std::move(info));
  // Sorting after each insertion keeps the list ordered at all times. Classes of equal order stay
  // in the sequence they were added, and the description and registration loops follow that
  // sequence.
  std::stable_sort(classes_.begin(), classes_.end(),
                   [](const ClassInfo& a, const ClassInfo& b) { return a.order < b.order; });
}

const ClassInfo* ServerModule::Find(const Guid& clsid) const {
  for (const auto& c : classes_)
    if (c.clsid == clsid) return &c;
  return nullptr;
}

HResult ServerModule::GetClassObject(const Guid& clsid, const Guid& iid, void** out) {
  if (!out) return kPointer;
  *out = nullptr;
  const ClassInfo* info = Find(clsid);
  if (!info) return kClassNotAvailable;
  auto* factory = new ClassFactory(*info);
  // This temporary reference brackets the query: the count goes 1, then 2 when the interface is
  // found, then 1 for the caller. If the query fails, the Release below drops it to 0 and deletes
  // the factory.
  factory->AddRef();
  HResult hr = factory->QueryInterface(iid, out);
  factory->Release();
  return hr;
}

HResult ServerModule::CanUnloadNow() const {
  return objects_ == 0 && locks_ == 0 ? kOk : kFalse;
}

std::filesystem::path ServerModule::LibraryPath() const {
  // Asks the loader which file contains a function of this library, which yields the library
  // rather than the host program. The loader may report a relative name, hence absolute(); an
  // unresolved address gives an empty path.
  Dl_info info{};
  if (dladdr(reinterpret_cast<const void*>(&ServerModule::Instance), &info) && info.dli_fname)
    return std::filesystem::absolute(info.dli_fname);
  return {};
}

std::string DescribeTypeLibrary(const TypeLibraryInfo& lib, const std::vector<ClassInfo>& classes) {
  std::ostringstream out;
  auto members = [&](const TypeDescription& d) {
    for (const auto& m : d.members) {
      out << "    [id(" << m.id << ")";
      if (m.flags & kReadOnly) out << ", readonly";
      if (m.flags & kHidden) out << ", hidden";
      if (m.flags & kNonBrowsable) out << ", nonbrowsable";
      out << "] " << (m.kind == MemberKind::kProperty ? "property " : "method ")
          << VarTypeName(m.type) << " " << m.name << "(";
      for (size_t i = 0; i < m.params.size(); ++i)
        out << (i ? ", " : "") << VarTypeName(m.params[i].type) << " " << m.params[i].name;
      out << ");\n";
    }
  };
  out << "[uuid(" << lib.libid.ToString() << "), version(" << Version(lib)
      << "), lcid(0), helpstring(\"" << lib.help << "\")]\nlibrary " << lib.name << " {\n";
  for (const auto& e : lib.enums) {
    out << "  typedef enum " << e.name << " {\n";
    for (const auto& [n, v] : e.members) out << "    " << n << " = " << v << ",\n";
    out << "  } " << e.name << ";\n";
  }
  for (const auto& c : classes) {
    const TypeDescription& d = c.dispatch();
    const TypeDescription& ev = c.events();
    out << "  [uuid(" << d.iid.ToString() << "), helpstring(\"" << d.help
        << "\"), hidden] dispinterface " << d.name << " {\n";
    members(d);
    out << "  };\n  [uuid(" << ev.iid.ToString() << "), helpstring(\"" << ev.help
        << "\")] dispinterface " << ev.name << " {\n";
    members(ev);
    out << "  };\n  [uuid(" << c.clsid.ToString() << "), helpstring(\"" << c.user_type_name
        << "\"), control] coclass " << c.coclass << " {\n    [default] dispinterface " << d.name
        << ";\n    [default, source] dispinterface " << ev.name << ";\n  };\n";
  }
  out << "};\n";
  return out.str();
}

HResult ServerModule::RegisterServer(const TypeLibraryInfo& lib) {
  const std::filesystem::path library = LibraryPath();
  reg::Registry r;
  try {
    // The type library: its description file in the system directory, then its keys.
    std::filesystem::path file = TypeLibraryFile(lib);
    std::ofstream out(file, std::ios::trunc);
    out << DescribeTypeLibrary(lib, classes_);
    // Closing flushes the buffered text, so a full disk or unwritable directory shows in the
    // stream state tested next, before a key points to the file.
    out.close();
    if (!out) return kSelfRegTypeLib;
    std::string key = "TypeLib\\" + lib.libid.ToString() + "\\" + Version(lib);
    r.SetValue(kClasses, key, "", reg::Value::Sz(lib.help));
    // The 0 is the locale number and agrees with lcid(0) in the description text.
    r.SetValue(kClasses, key + "\\0\\linux64", "", reg::Value::Sz(file.string()));
    r.SetValue(kClasses, key + "\\FLAGS", "", reg::Value::Sz("0"));
    r.SetValue(kClasses, key + "\\HELPDIR", "", reg::Value::Sz(library.parent_path().string()));
    for (const auto& c : classes_) {
      WriteInterfaceKey(r, c.dispatch(), lib);
      WriteInterfaceKey(r, c.events(), lib);
    }
  } catch (const std::exception&) {
    return kSelfRegTypeLib;
  }
  // Class keys come second and have their own status, so the caller can tell which stage failed.
  try {
    for (const auto& c : classes_) {
      const std::string clsid = c.clsid.ToString();
      const std::string key = "CLSID\\" + clsid;
      const uint32_t misc = c.visible ? kMiscStatusVisible : kMiscStatusInvisible;
      r.SetValue(kClasses, key, "", reg::Value::Sz(c.user_type_name));
      r.SetValue(kClasses, key + "\\ProgID", "", reg::Value::Sz(c.prog_id));
      r.SetValue(kClasses, key + "\\InprocServer32", "", reg::Value::Sz(library.string()));
      r.SetValue(kClasses, key + "\\InprocServer32", "ThreadingModel", reg::Value::Sz("Apartment"));
      r.SetValue(kClasses, key + "\\ToolboxBitmap32", "",
                 reg::Value::Sz(library.string() + ", " + std::to_string(c.toolbox_bitmap_id)));
      r.SetValue(kClasses, key + "\\MiscStatus", "", reg::Value::Sz("0"));
      // The 1 stands for the content aspect, which gets the visible or invisible flags as decimal
      // text; the parent key's 0 covers other aspects.
      r.SetValue(kClasses, key + "\\MiscStatus\\1", "", reg::Value::Sz(std::to_string(misc)));
      // The key's presence alone marks the class as a control, so it has no value.
      r.CreateKey(kClasses, key + "\\Control");
      r.SetValue(kClasses, key + "\\TypeLib", "", reg::Value::Sz(lib.libid.ToString()));
      r.SetValue(kClasses, key + "\\Version", "", reg::Value::Sz(Version(lib)));
      // The reverse of the ProgID entry above: it leads from the readable name to the class
      // identifier.
      r.SetValue(kClasses, c.prog_id, "", reg::Value::Sz(c.user_type_name));
      r.SetValue(kClasses, c.prog_id + "\\CLSID", "", reg::Value::Sz(clsid));
    }
  } catch (const std::exception&) {
    return kSelfRegClass;
  }
  return kOk;
}

HResult ServerModule::UnregisterServer(const TypeLibraryInfo& lib) {
  reg::Registry r;
  try {
    const std::string lib_key = "TypeLib\\" + lib.libid.ToString();
    // Only this version is removed, and a false result ends the call with the class keys
    // untouched. The libid key goes too once no other version remains below it.
    if (!r.DeleteKey(kClasses, lib_key + "\\" + Version(lib))) return kSelfRegTypeLib;
    if (r.SubKeys(kClasses, lib_key).empty()) r.DeleteKey(kClasses, lib_key);
    for (const auto& c : classes_) {
      r.DeleteKey(kClasses, "Interface\\" + c.dispatch().iid.ToString());
      r.DeleteKey(kClasses, "Interface\\" + c.events().iid.ToString());
    }
    std::error_code ec;
    // The error_code form does not throw, so a file already gone or locked does not turn
    // unregistration into a failure.
    std::filesystem::remove(TypeLibraryFile(lib), ec);
  } catch (const std::exception&) {
    return kSelfRegTypeLib;
  }
  try {
    for (const auto& c : classes_) {
      r.DeleteKey(kClasses, "CLSID\\" + c.clsid.ToString());
      r.DeleteKey(kClasses, c.prog_id);
    }
  } catch (const std::exception&) {
    return kSelfRegClass;
  }
  return kOk;
}

}  // namespace com
