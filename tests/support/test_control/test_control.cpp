// The test-only control library: one class built on the framework base, with the same
// entry points as a real control library.
#include <algorithm>
#include <cctype>

#include "com/control_base.h"
#include "com/event_table.h"
#include "com/server_exports.h"
#include "test_interfaces.h"

namespace testlib {

// Passes itself to its base as a template argument, so that the base can reach the static tables
// and kVisible without virtual calls.
class CTestCtrl : public com::ControlBase<CTestCtrl, _DTest, _DTestEvents> {
 public:
  static constexpr bool kVisible = false;

  // Ties dispatch numbers and names to the interface's functions. Built on the first call and
  // shared by all instances afterwards.
  static const com::MemberTable<CTestCtrl>& Members() {
    using M = com::Members<CTestCtrl>;
    // The numbers are what callers and tests bind to. Value and Name also carry the key and
    // default under which they are saved, 42 and "ABC"; the other members have no stored state.
    static const com::MemberTable<CTestCtrl> table(
        "_DTest", _DTest::kIid, "Dispatch interface for Test Control",
        {M::Prop<&_DTest::Value, &_DTest::SetValue>(1, "Value").Persist<&CTestCtrl::value_>("Value", 42),
         M::Prop<&_DTest::Name, &_DTest::SetName>(2, "Name").Persist<&CTestCtrl::name_>("Name", "ABC"),
         M::Get<&_DTest::Twice>(3, "Twice", com::kReadOnly),
         M::Method<&_DTest::Echo>(4, "Echo", {"n", "s"}),
         M::Method<&_DTest::Fail>(5, "Fail", {"n"}),
         M::Method<&_DTest::Fire>(6, "Fire", {"n"}),
         M::Get<&_DTest::Address>(7, "Address", com::kReadOnly | com::kHidden)});
    return table;
  }
  // The counterpart for events: the numbers and argument names that a sink sees.
  static const com::EventTable<_DTestEvents>& EventsTable() {
    using E = com::Events<_DTestEvents>;
    static const com::EventTable<_DTestEvents> table(
        "_DTestEvents", _DTestEvents::kIid, "Event interface for Test Control",
        {E::Event<&_DTestEvents::Ping>(1, "Ping", {"n"}), E::Event<&_DTestEvents::Done>(2, "Done")});
    return table;
  }

  // Empty because both fields already have their defaults in the member table.
  void ResetDefaults() {}

  int32_t Value() override { return value_; }
  void SetValue(int32_t v) override { value_ = v; }
  std::string Name() override { return name_; }
  // Changes its own copy, so "abc" reads back as "ABC", and marks the control as modified.
  void SetName(const std::string& v) override {
    name_ = v;
    std::transform(name_.begin(), name_.end(), name_.begin(), ::toupper);
    SetModified();
  }
  int32_t Twice() override { return 2 * value_; }
  // Repeats the text: n = 3 with "ab" gives "ababab". Zero or a negative n skips the loop and
  // gives an empty string.
  std::string Echo(int16_t n, const std::string& s) override {
    std::string out;
    for (int i = 0; i < n; ++i) out += s;
    return out;
  }
  // The number is used both as error number and in the text, so Fail(7) carries 7 and "Failure 7".
  void Fail(int32_t n) override { throw com::ControlError(n, "Failure " + std::to_string(n)); }
  void Fire(int32_t n) override {
    Raise<&_DTestEvents::Ping>(n);
    Raise<&_DTestEvents::Done>();
  }
  // The value needs 41 bits. Cut down to 32 it would read 0x456789AB, so a narrowing anywhere on
  // the way to the caller shows up.
  std::intptr_t Address() override { return std::intptr_t{0x123456789AB}; }

 private:
  int32_t value_ = 0;
  std::string name_;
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
