#pragma once
// A control class that exists only for tests of the object model and the host.

#include <cstdint>
#include <string>

#include "com/dispatch.h"

namespace testlib {

inline constexpr const char* kProgId = "TEST.TestCtrl.1";
inline constexpr com::Guid kClsid = com::MakeGuid("{1D6A3F0E-55C1-4B8E-9E0B-3C2B1A000001}");
inline constexpr com::Guid kLibId = com::MakeGuid("{1D6A3F0E-55C1-4B8E-9E0B-3C2B1A000002}");

struct _DTest : com::IDispatch {
  static constexpr com::Guid kIid = com::MakeGuid("{1D6A3F0E-55C1-4B8E-9E0B-3C2B1A000003}");
  virtual int32_t Value() = 0;  // 1: plain value, saved as "Value" (42)
  virtual void SetValue(int32_t v) = 0;
  virtual std::string Name() = 0;  // 2: with change handler, upper-cases
  virtual void SetName(const std::string& v) = 0;
  virtual int32_t Twice() = 0;                                    // 3: computed read-only
  virtual std::string Echo(int16_t n, const std::string& s) = 0;  // 4: method
  virtual void Fail(int32_t n) = 0;     // 5: raises ControlError(n, "Failure n")
  virtual void Fire(int32_t n) = 0;     // 6: raises Ping(n) then Done()
  virtual std::intptr_t Address() = 0;  // 7: an address wider than 32 bits

 protected:
  ~_DTest() = default;
};

struct _DTestEvents : com::IUnknown {
  static constexpr com::Guid kIid = com::MakeGuid("{1D6A3F0E-55C1-4B8E-9E0B-3C2B1A000004}");
  virtual void Ping(int32_t n) {}  // 1
  virtual void Done() {}           // 2

 protected:
  ~_DTestEvents() = default;
};

}  // namespace testlib
