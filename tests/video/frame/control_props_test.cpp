// Every control's saved properties, checked the same way for all six through the library: the
// names and defaults that are saved, a save and load that keeps every changed value in the
// property of that name, and a reset that brings every one back to its default. Creating a
// control builds its member table, which refuses a Props field without its row.
#include <gtest/gtest.h>

#include <map>
#include <string>

#include "com/control.h"
#include "host/control_host.h"
#include "support/temp_system_root.h"
#include "video/video_lib.h"

namespace {

using Saved = std::map<std::string, com::Variant>;

// The saved properties of one control, without the items every control saves.
Saved SavedProperties(com::IControl& control) {
  com::PropertyBag bag;
  control.Save(bag);
  Saved out;
  for (const auto& [name, value] : bag.items())
    if (name != "_Version" && name != "_ExtentX" && name != "_ExtentY" && name != "BackColor")
      out.emplace(name, value);
  return out;
}

// Another value of the same type.
com::Variant Changed(const com::Variant& v) {
  switch (v.type()) {
    case com::VarType::kBool:
      return !v.ToBool();
    case com::VarType::kI2:
      return int16_t(v.ToI2() + 1);
    case com::VarType::kI4:
      return int32_t(v.ToI4() + 1);
    case com::VarType::kStr:
      return v.ToStr() + "x";
    default:
      ADD_FAILURE() << "a saved property of type " << com::VarTypeName(v.type());
      return v;
  }
}

com::Variant Get(com::IDispatch& control, const std::string& name) {
  const com::DispId id = control.GetIDsOfNames(name);
  com::Variant value;
  EXPECT_EQ(control.Invoke(id, com::InvokeKind::kPropertyGet, {}, &value, nullptr), com::kOk)
      << name;
  return value;
}

struct Case {
  const char* prog_id;
  Saved defaults;  // as the controls' descriptions give them
};

TEST(ControlPropsTest, EverySavedPropertyKeepsItsNameDefaultAndValue) {
  kit_test::TempSystemRoot root;
  ASSERT_EQ(host::RegisterServer(VIDEO_LIBRARY, true), com::kOk);
  const Case cases[] = {
      {video::kProgIdVideoCapture,
       {{"DeviceNr", int16_t{0}},
        {"AutoSize", true},
        {"Stretch", false},
        {"PreviewRate", int32_t{1}}}},
      {video::kProgIdVideoShow, {{"AutoSize", true}, {"AutoRedraw", true}}},
      {video::kProgIdFrameControl, {}},
      {video::kProgIdConstantRate,
       {{"BufferSize", int32_t{500000}},
        {"DataRate", int32_t{300000}},
        {"BlockSize", int32_t{8192}},
        {"Sending", false},
        {"Host", "localhost"},
        {"Port", int16_t{2000}},
        {"Type", int16_t{0}}}},
      {video::kProgIdCodec, {}},
      {video::kProgIdCommand, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.prog_id);
    auto dispatch = host::CreateControl<com::IDispatch>(c.prog_id);
    auto control = dispatch.As<com::IControl>();
    ASSERT_TRUE(control);
    control->InitNew();
    const Saved defaults = SavedProperties(*control);
    EXPECT_EQ(defaults, c.defaults);

    // Every saved value lands in the property of its name and is saved again.
    com::PropertyBag changed_bag;
    Saved changed;
    for (const auto& [name, value] : defaults) {
      EXPECT_EQ(Get(*dispatch, name), value) << name;
      changed.emplace(name, Changed(value));
      changed_bag.Write(name, Changed(value));
    }
    control->Load(changed_bag);
    EXPECT_EQ(SavedProperties(*control), changed);
    for (const auto& [name, value] : changed) EXPECT_EQ(Get(*dispatch, name), value) << name;

    // A fresh state gives every one its default again.
    control->InitNew();
    EXPECT_EQ(SavedProperties(*control), defaults);
  }
}

}  // namespace
