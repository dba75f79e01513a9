// ConstantRate as a program meets it: registered in libvideo.so, created by ProgID, used only
// through numbered dispatch calls (addresses travel as 64-bit integers).
#include <gtest/gtest.h>

#include "com/dispatch.h"
#include "host/control_host.h"
#include "support/temp_system_root.h"
#include "video/constant_rate.h"
#include "video/video_lib.h"

namespace {

// A failed status is recorded with the dispatch number and the error text, but does not stop the
// test; the caller then gets whatever the result holds. Calls that are meant to fail go to Invoke
// directly.
com::Variant Call(com::IDispatch& d, com::DispId id, com::InvokeKind kind,
                  std::vector<com::Variant> args = {}) {
  com::Variant result;
  com::ErrorInfo error;
  com::HResult status = d.Invoke(id, kind, args, &result, &error);
  EXPECT_EQ(status, com::kOk) << id << ": " << error.description;
  return result;
}

TEST(ConstantRateHosted, CreatedByProgIdAndDrivenByNumber) {
  kit_test::TempSystemRoot root;
  ASSERT_EQ(host::RegisterServer(VIDEO_LIBRARY, true), com::kOk);
  auto rate = host::CreateControl<com::IDispatch>(video::kProgIdConstantRate);
  ASSERT_TRUE(rate);
  EXPECT_TRUE(rate.As<video::_DConstantRate>());
  EXPECT_EQ(Call(*rate, 1, com::InvokeKind::kPropertyGet).ToI4(), 500000);
  EXPECT_EQ(Call(*rate, 5, com::InvokeKind::kPropertyGet).ToStr(), "localhost");

  Call(*rate, 1, com::InvokeKind::kPropertyPut, {com::Variant(int32_t{100})});
  // Receiving is still off, so the Send below only queues its bytes, and they can be inspected
  // through the other dispatch numbers.
  Call(*rate, 6, com::InvokeKind::kPropertyPut, {com::Variant(int16_t{-1})});  // loop-back
  std::vector<uint8_t> bytes(60, 0xAB);
  auto address = static_cast<int64_t>(reinterpret_cast<std::intptr_t>(bytes.data()));
  EXPECT_TRUE(
      Call(*rate, 11, com::InvokeKind::kMethod, {com::Variant(address), com::Variant(int32_t{60})})
          .ToBool());
  EXPECT_EQ(Call(*rate, 15, com::InvokeKind::kMethod).ToI4(), 60);
  // This address points into the control's own buffer, so it is read at once, while the control
  // lives and before anything else is sent.
  auto* copy = reinterpret_cast<const uint8_t*>(Call(*rate, 13, com::InvokeKind::kMethod).ToI8());
  EXPECT_EQ(std::vector<uint8_t>(copy, copy + 60), bytes);
  EXPECT_EQ(Call(*rate, 9, com::InvokeKind::kPropertyGet).ToI2(), 60);

  com::ErrorInfo error;
  com::Variant on(true);
  Call(*rate, 7, com::InvokeKind::kPropertyPut, {com::Variant(true)});  // receives on 65535
  // The low word 0x057D is 1405, the error for both directions at once; 0x800A is the failure bit
  // with the control facility.
  EXPECT_EQ(rate->Invoke(4, com::InvokeKind::kPropertyPut, std::span(&on, 1), nullptr, &error),
            static_cast<com::HResult>(0x800A057D));
  EXPECT_EQ(error.description, "Sending and Receiving not possible");
  Call(*rate, 7, com::InvokeKind::kPropertyPut, {com::Variant(false)});
  // The last reference goes before the library is unregistered, so no control outlives its
  // registration.
  rate.reset();
  EXPECT_EQ(host::RegisterServer(VIDEO_LIBRARY, false), com::kOk);
}

}  // namespace
