// The test-only control library: one class built on the framework base, with the same
// entry points as a real control library.
#include <algorithm>
#include <cctype>

#include "com/control_base.h"
#include "com/event_table.h"
#include "com/server_exports.h"
#include "test_interfaces.h"

namespace testlib {

class CTestCtrl : public com::ControlBase<CTestCtrl, _DTest, _DTestEvents> {
 public:
  static constexpr bool kVisible = false;

  struct Props {
    int32_t value = 42;
    std::string name = "ABC";
  };

  static const com::MemberTable<CTestCtrl>& Members() {
    using M = com::Members<CTestCtrl>;
    static const com::MemberTable<CTestCtrl> table(
        "_DTest", _DTest::kIid, "Dispatch interface for Test Control",
        {M::Prop<&_DTest::Value, &_DTest::SetValue>(1, "Value").Persist<&Props::value>("Value"),
         M::Prop<&_DTest::Name, &_DTest::SetName>(2, "Name").Persist<&Props::name>("Name"),
         M::Get<&_DTest::Twice>(3, "Twice", com::kReadOnly),
         M::Method<&_DTest::Echo>(4, "Echo", {"n", "s"}),
         M::Method<&_DTest::Fail>(5, "Fail", {"n"}), M::Method<&_DTest::Fire>(6, "Fire", {"n"}),
         M::Get<&_DTest::Address>(7, "Address", com::kReadOnly | com::kHidden)});
    return table;
  }
  static const com::EventTable<_DTestEvents>& EventsTable() {
    using E = com::Events<_DTestEvents>;
    static const com::EventTable<_DTestEvents> table(
        "_DTestEvents", _DTestEvents::kIid, "Event interface for Test Control",
        {E::Event<&_DTestEvents::Ping>(1, "Ping", {"n"}),
         E::Event<&_DTestEvents::Done>(2, "Done")});
    return table;
  }

  void ResetDefaults() { props_ = {}; }

  int32_t Value() override { return props_.value; }
  void SetValue(int32_t v) override { props_.value = v; }
  std::string Name() override { return props_.name; }
  void SetName(const std::string& v) override {
    props_.name = v;
    std::transform(props_.name.begin(), props_.name.end(), props_.name.begin(), ::toupper);
    SetModified();
  }
  int32_t Twice() override { return 2 * props_.value; }
  std::string Echo(int16_t n, const std::string& s) override {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  void Fail(int32_t n) override { throw com::ControlError(n, "Failure " + std::to_string(n)); }
  void Fire(int32_t n) override {
    Raise<&_DTestEvents::Ping>(n);
    Raise<&_DTestEvents::Done>();
  }
  std::intptr_t Address() override { return std::intptr_t{0x123456789AB}; }

 private:
  friend struct com::PropsAccess;
  Props props_;
};

// A namespace-scope object, so its constructor enters the class while the library is being loaded.
// The two lambdas put off building the tables until somebody asks for a description.
static const com::ClassRegistrar kRegistrar(com::ClassInfo{
    kClsid, "Test", kProgId, "Test Control", 1, false,
    []() -> const com::TypeDescription& { return CTestCtrl::Members().description(); },
    []() -> const com::TypeDescription& { return CTestCtrl::EventsTable().description(); },
    &com::CreateInstance<CTestCtrl>, 0});

// A function rather than a global object, so the data is built on first use and does not depend on
// the order of initialisation.
const com::TypeLibraryInfo& TestLibInfo() {
  static const com::TypeLibraryInfo info{kLibId, "TestLib", 1, 0, "Test library", {}};
  return info;
}

}  // namespace testlib

COM_EXPORT_SERVER(testlib::TestLibInfo)
