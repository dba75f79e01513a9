#pragma once
// Late-bound calls by member number. GetIDsOfNames maps a name (without regard to case) to its
// number; Invoke calls the member with variant arguments, in declaration order.

#include <span>
#include <string_view>

#include "com/color.h"
#include "com/control_error.h"
#include "com/unknown.h"

namespace com {

class Variant;

using DispId = int32_t;

inline constexpr DispId kDispIdUnknown = -1;
inline constexpr DispId kDispIdBackColor = -501;
inline constexpr DispId kDispIdHwnd = -515;
inline constexpr DispId kDispIdAboutBox = -552;

enum class InvokeKind : uint8_t { kMethod, kPropertyGet, kPropertyPut };

struct TypeDescription;

struct IDispatch : IUnknown {
  static constexpr Guid kIid = MakeGuid("{00020400-0000-0000-C000-000000000046}");

  // The member's number, or kDispIdUnknown.
  virtual DispId GetIDsOfNames(std::string_view name) = 0;
  // Calls member `id`. On failure returns the error's status (0x800A0000 + n for a control
  // error) and, when `error` is given, fills it with the status and text. `result` may be null.
  virtual HResult Invoke(DispId id, InvokeKind kind, std::span<const Variant> args, Variant* result,
                         ErrorInfo* error) = 0;
  // The interface as the type library describes it.
  virtual const TypeDescription& GetTypeInfo() = 0;

 protected:
  ~IDispatch() = default;
};

}  // namespace com

// Every caller of Invoke needs the complete Variant; it needs the complete IDispatch.
#include "com/variant.h"
