// A test-only control class in its own library: created by ProgID through the registry and
// dlopen, driven by number and by name, raising events to typed and generic sinks.
#include <dlfcn.h>

#include <thread>

#include <gtest/gtest.h>

#include "com/connection_point.h"
#include "com/server_entry_points.h"
#include "com/server_module.h"
#include "host/control_host.h"
#include "host/event_sink.h"
#include "support/temp_system_root.h"
#include "support/test_control/test_interfaces.h"

namespace {

using testlib::_DTest;
using testlib::_DTestEvents;

// Each test gets its own system root, registers the control library there and creates one control,
// so no registration or property value passes from one test to the next.
class HostTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Registration must come first: CreateControl finds the library through the registry entries
    // it writes.
    ASSERT_EQ(host::RegisterServer(TEST_CONTROL_LIBRARY, true), com::kOk);
    control_ = host::CreateControl<_DTest>(testlib::kProgId);
    ASSERT_TRUE(control_);
  }

  // Makes a call through the dispatch interface and compares its status with the expected one. A
  // mismatch is reported but does not stop the test, and the result is then whatever the call left
  // in it.
  com::Variant Call(com::DispId id, com::InvokeKind kind, std::vector<com::Variant> args = {},
                    com::HResult expected = com::kOk, com::ErrorInfo* error_out = nullptr) {
    com::Variant result;
    com::ErrorInfo error;
    EXPECT_EQ(control_->Invoke(id, kind, args, &result, &error), expected);
    if (error_out) *error_out = error;
    return result;
  }

  kit_test::TempSystemRoot root_;
  // Declared after the root, so it is destroyed before it: the control is released while the
  // system root still exists.
  com::Ptr<_DTest> control_;
};

TEST_F(HostTest, UnregisteredClassNamesTheProgId) {
  try {
    host::CreateControl("VIDEO.NoSuchCtrl.1");
    // Reached only if no exception came; without it the test would pass when the class is created
    // after all.
    FAIL() << "created an unregistered class";
  } catch (const host::HostError& e) {
    EXPECT_STREQ(e.what(), "Class not registered: VIDEO.NoSuchCtrl.1");
  }
}

TEST_F(HostTest, CreatesByClassIdToo) {
  auto by_id = host::CreateControl<_DTest>(testlib::kClsid.ToString());
  EXPECT_EQ(by_id->Value(), 42);  // reset to the saved default
}

TEST_F(HostTest, NumberAndNameReachTheSameMember) {
  const com::DispId id = control_->GetIDsOfNames("vALUE");
  ASSERT_EQ(id, 1);
  EXPECT_EQ(control_->GetIDsOfNames("NoSuchMember"), com::kDispIdUnknown);
  Call(id, com::InvokeKind::kPropertyPut, {int32_t{17}});
  EXPECT_EQ(control_->Value(), 17);
  EXPECT_EQ(Call(1, com::InvokeKind::kPropertyGet).ToI4(), 17);
  EXPECT_EQ(Call(control_->GetIDsOfNames("twice"), com::InvokeKind::kPropertyGet).ToI4(), 34);
  EXPECT_EQ(
      Call(control_->GetIDsOfNames("Echo"), com::InvokeKind::kMethod, {int16_t{3}, "ab"}).ToStr(),
      "ababab");
  // Addresses keep all 64 bits through the dispatch layer.
  EXPECT_EQ(Call(7, com::InvokeKind::kPropertyGet).ToI8(), 0x123456789AB);
}

TEST_F(HostTest, FailuresCarryControlStatusAndText) {
  com::ErrorInfo error;
  // The status is made of 0x800A0000 and the error number: 1201 is 0x4B1, which gives 0x800A04B1.
  Call(5, com::InvokeKind::kMethod, {int32_t{1201}}, static_cast<com::HResult>(0x800A04B1), &error);
  EXPECT_EQ(error.status, static_cast<com::HResult>(0x800A04B1));
  EXPECT_EQ(error.description, "Failure 1201");
  // The typed interface raises the same failure as an exception, across the library boundary.
  try {
    control_->Fail(1405);
    FAIL();
  } catch (const com::ControlError& e) {
    EXPECT_EQ(e.number(), 1405);
    EXPECT_STREQ(e.what(), "Failure 1405");
  }
}

TEST_F(HostTest, PropertyKindsBehaveAsDeclared) {
  com::ErrorInfo error;
  // A refused assignment carries a control error number and a text, whereas the wrong calls
  // further down are turned away by the dispatch layer with its own status codes.
  Call(3, com::InvokeKind::kPropertyPut, {int32_t{1}}, com::ControlStatus(383), &error);
  EXPECT_EQ(error.description, "Property is read-only");
  Call(2, com::InvokeKind::kPropertyPut, {"mixed"});  // the change handler upper-cases
  EXPECT_EQ(control_->Name(), "MIXED");
  Call(4, com::InvokeKind::kMethod, {int16_t{1}}, com::kDispBadParamCount);
  Call(99, com::InvokeKind::kMethod, {}, com::kDispMemberNotFound);
  Call(1, com::InvokeKind::kPropertyPut, {"not a number"}, com::kDispTypeMismatch);
}

TEST_F(HostTest, EventsReachEverySinkOnTheCreatingThread) {
  struct Typed : host::EventSink<_DTestEvents> {
    std::vector<std::string> seen;
    std::thread::id thread;
    void Ping(int32_t n) override {
      seen.push_back("Ping " + std::to_string(n));
      thread = std::this_thread::get_id();
    }
    void Done() override { seen.push_back("Done"); }
  } typed;

  // A generic sink receives the same events by number.
  struct Generic : host::EventSink<com::IDispatch> {
    std::vector<std::pair<com::DispId, std::vector<com::Variant>>> calls;
    com::DispId GetIDsOfNames(std::string_view) override { return com::kDispIdUnknown; }
    com::HResult Invoke(com::DispId id, com::InvokeKind, std::span<const com::Variant> args,
                        com::Variant*, com::ErrorInfo*) override {
      calls.emplace_back(id, std::vector<com::Variant>(args.begin(), args.end()));
      return com::kOk;
    }
    const com::TypeDescription& GetTypeInfo() override { std::abort(); }
  } generic;

  auto typed_connection = host::Connect(control_, &typed);
  auto container = control_.As<com::IConnectionPointContainer>();
  uint32_t cookie = 0;
  ASSERT_EQ(container->Advise(_DTestEvents::kIid, &generic, &cookie), com::kOk);

  control_->Fire(7);
  EXPECT_EQ(typed.seen, (std::vector<std::string>{"Ping 7", "Done"}));
  EXPECT_EQ(typed.thread, std::this_thread::get_id());
  ASSERT_EQ(generic.calls.size(), 2u);
  EXPECT_EQ(generic.calls[0].first, 1);
  EXPECT_EQ(generic.calls[0].second, std::vector<com::Variant>{int32_t{7}});
  EXPECT_EQ(generic.calls[1].first, 2);

  typed_connection.Disconnect();
  ASSERT_EQ(container->Unadvise(_DTestEvents::kIid, cookie), com::kOk);
  control_->Fire(8);
  EXPECT_EQ(typed.seen.size(), 2u);
  EXPECT_EQ(generic.calls.size(), 2u);
}

TEST_F(HostTest, PersistenceStoresValuesWithoutChangeHandlers) {
  auto control = control_.As<com::IControl>();
  com::PropertyBag bag;
  bag.Write("Name", "lower");
  // An assignment would turn the name into upper case; loading must not, or a saved value would
  // change each time the control is restored.
  control->Load(bag);
  EXPECT_EQ(control_->Name(), "lower");  // stored as saved, no handler ran
  EXPECT_EQ(control_->Value(), 42);      // missing: the default

  control_->SetValue(5);
  com::PropertyBag saved;
  control->Save(saved);
  EXPECT_EQ(saved.Read("_Version")->ToI4(), 0x10000);
  EXPECT_TRUE(saved.Read("_ExtentX") && saved.Read("_ExtentY"));
  EXPECT_EQ(saved.Read("Value")->ToI4(), 5);
  EXPECT_FALSE(saved.Read("BackColor"));  // invisible controls have no stock colour

  auto other = host::CreateControl<_DTest>(testlib::kProgId);
  // The same properties passed as bytes to a second control, which shows that the saved form is
  // enough to restore one.
  other.As<com::IControl>()->LoadStream(control->SaveStream());
  EXPECT_EQ(other->Value(), 5);
  EXPECT_EQ(other->Name(), "lower");
}

TEST_F(HostTest, LibraryCanUnloadOnlyWhenNothingIsOutstanding) {
  // RTLD_NOLOAD gives a handle only if the library is already loaded, so this tests the very copy
  // that holds the control. It still counts as a use and needs the dlclose at the end.
  void* lib = dlopen(TEST_CONTROL_LIBRARY, RTLD_NOW | RTLD_NOLOAD);
  ASSERT_TRUE(lib);
  auto can_unload = reinterpret_cast<com::DllCanUnloadNowFn>(dlsym(lib, "DllCanUnloadNow"));
  auto get_class = reinterpret_cast<com::DllGetClassObjectFn>(dlsym(lib, "DllGetClassObject"));
  EXPECT_EQ(can_unload(), com::kFalse);
  // The control was the one object outstanding; with it gone, the library may be unloaded.
  control_.reset();
  EXPECT_EQ(can_unload(), com::kOk);

  void* out = nullptr;
  ASSERT_EQ(get_class(testlib::kClsid, com::IClassFactory::kIid, &out), com::kOk);
  // The pointer comes with a reference that belongs to the caller. Adopt takes it over without
  // adding another, which would keep the library in use for good.
  auto factory = com::Ptr<com::IClassFactory>::Adopt(static_cast<com::IClassFactory*>(out));
  factory->LockServer(true);
  factory.reset();
  EXPECT_EQ(can_unload(), com::kFalse);  // a server lock
  ASSERT_EQ(get_class(testlib::kClsid, com::IClassFactory::kIid, &out), com::kOk);
  factory = com::Ptr<com::IClassFactory>::Adopt(static_cast<com::IClassFactory*>(out));
  // The lock belongs to the library and not to the factory that set it, so a second factory can
  // lift it.
  factory->LockServer(false);
  factory.reset();
  EXPECT_EQ(can_unload(), com::kOk);
  dlclose(lib);
}

}  // namespace
