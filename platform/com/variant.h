#pragma once
// The value that crosses a dispatch call: one of the types that dispatch members use.
// Conversions follow automation habits: integers convert among each other with a range
// check, a boolean is -1 or 0 as a number, text converts to a number only when it is one.

#include <cstdint>
#include <string>
#include <variant>

#include "com/color.h"
#include "com/com_ptr.h"
#include "com/dispatch.h"

namespace com {

enum class VarType : uint8_t { kEmpty, kBool, kI2, kI4, kI8, kStr, kColor, kDispatch };

const char* VarTypeName(VarType t);

class Variant {
 public:
  Variant() = default;
  Variant(bool b) : v_(b) {}
  Variant(int16_t i) : v_(i) {}
  Variant(int32_t i) : v_(i) {}
  Variant(int64_t i) : v_(i) {}
  Variant(std::string s) : v_(std::move(s)) {}
  Variant(const char* s) : v_(std::string(s)) {}
  Variant(Color c) : v_(c) {}
  Variant(Ptr<IDispatch> d) : v_(std::move(d)) {}

  VarType type() const { return static_cast<VarType>(v_.index()); }
  bool empty() const { return type() == VarType::kEmpty; }

  // Each throws ComError(kDispTypeMismatch) or ComError(kDispOverflow) when the value does
  // not convert.
  bool ToBool() const;
  int16_t ToI2() const;
  int32_t ToI4() const;
  int64_t ToI8() const;
  std::string ToStr() const;
  Color ToColor() const;
  Ptr<IDispatch> ToDispatch() const;

  // Converts to one of the member types above (used by the dispatch thunks).
  template <class T>
  T To() const;

  bool operator==(const Variant& o) const;

 private:
  std::variant<std::monostate, bool, int16_t, int32_t, int64_t, std::string, Color, Ptr<IDispatch>>
      v_;
};

template <>
inline bool Variant::To<bool>() const {
  return ToBool();
}
template <>
inline int16_t Variant::To<int16_t>() const {
  return ToI2();
}
template <>
inline int32_t Variant::To<int32_t>() const {
  return ToI4();
}
template <>
inline int64_t Variant::To<int64_t>() const {
  return ToI8();
}
template <>
inline std::string Variant::To<std::string>() const {
  return ToStr();
}
template <>
inline Color Variant::To<Color>() const {
  return ToColor();
}
template <>
inline Ptr<IDispatch> Variant::To<Ptr<IDispatch>>() const {
  return ToDispatch();
}

// The VarType that a C++ member type travels as.
template <class T>
struct VarTypeOf;
template <>
struct VarTypeOf<void> {
  static constexpr VarType value = VarType::kEmpty;
};
template <>
struct VarTypeOf<bool> {
  static constexpr VarType value = VarType::kBool;
};
template <>
struct VarTypeOf<int16_t> {
  static constexpr VarType value = VarType::kI2;
};
template <>
struct VarTypeOf<int32_t> {
  static constexpr VarType value = VarType::kI4;
};
template <>
struct VarTypeOf<int64_t> {
  static constexpr VarType value = VarType::kI8;
};
template <>
struct VarTypeOf<std::string> {
  static constexpr VarType value = VarType::kStr;
};
template <>
struct VarTypeOf<Color> {
  static constexpr VarType value = VarType::kColor;
};
template <>
struct VarTypeOf<Ptr<IDispatch>> {
  static constexpr VarType value = VarType::kDispatch;
};

}  // namespace com
