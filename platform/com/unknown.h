#pragma once
// The base of every interface that crosses the boundary between a program and a control
// library. Objects count their references and delete themselves inside the library that made
// them, so a program never frees memory that another library allocated.

#include <cstdint>

#include "com/guid.h"

namespace com {

using HResult = int32_t;

inline constexpr HResult kOk = 0;
inline constexpr HResult kFalse = 1;
inline constexpr HResult kNotImplemented = static_cast<HResult>(0x80004001);
inline constexpr HResult kNoInterface = static_cast<HResult>(0x80004002);
inline constexpr HResult kPointer = static_cast<HResult>(0x80004003);
inline constexpr HResult kFail = static_cast<HResult>(0x80004005);
inline constexpr HResult kUnexpected = static_cast<HResult>(0x8000FFFF);
inline constexpr HResult kInvalidArg = static_cast<HResult>(0x80070057);
inline constexpr HResult kClassNotAvailable = static_cast<HResult>(0x80040111);
inline constexpr HResult kNoAggregation = static_cast<HResult>(0x80040110);
inline constexpr HResult kClassNotRegistered = static_cast<HResult>(0x80040154);
inline constexpr HResult kDispMemberNotFound = static_cast<HResult>(0x80020003);
inline constexpr HResult kDispParamNotFound = static_cast<HResult>(0x80020004);
inline constexpr HResult kDispTypeMismatch = static_cast<HResult>(0x80020005);
inline constexpr HResult kDispUnknownName = static_cast<HResult>(0x80020006);
inline constexpr HResult kDispException = static_cast<HResult>(0x80020009);
inline constexpr HResult kDispOverflow = static_cast<HResult>(0x8002000A);
inline constexpr HResult kDispBadParamCount = static_cast<HResult>(0x8002000E);
inline constexpr HResult kSelfRegTypeLib = static_cast<HResult>(0x80040200);
inline constexpr HResult kSelfRegClass = static_cast<HResult>(0x80040201);

constexpr bool Failed(HResult hr) {
  return hr < 0;
}
constexpr bool Succeeded(HResult hr) {
  return hr >= 0;
}

struct IUnknown {
  static constexpr Guid kIid = MakeGuid("{00000000-0000-0000-C000-000000000046}");

  // Stores an AddRef'ed pointer to the asked interface in *out, or returns kNoInterface.
  virtual HResult QueryInterface(const Guid& iid, void** out) = 0;
  virtual uint32_t AddRef() = 0;
  virtual uint32_t Release() = 0;

 protected:
  ~IUnknown() = default;
};

}  // namespace com
