#include "com/variant.h"

#include <charconv>
#include <limits>

#include "com/dispatch.h"

namespace com {

const char* VarTypeName(VarType t) {
  switch (t) {
    case VarType::kEmpty:
      return "void";
    case VarType::kBool:
      return "boolean";
    case VarType::kI2:
      return "short";
    case VarType::kI4:
      return "long";
    case VarType::kI8:
      return "intptr";
    case VarType::kStr:
      return "BSTR";
    case VarType::kColor:
      return "OLE_COLOR";
    case VarType::kDispatch:
      return "IDispatch*";
  }
  return "?";
}

namespace {

[[noreturn]] void Mismatch() {
  throw ComError(kDispTypeMismatch, "Type mismatch");
}
[[noreturn]] void Overflow() {
  throw ComError(kDispOverflow, "Overflow");
}

// Tests the range before the cast, which would drop high bits: 40000 passes for int32_t but
// exceeds the int16_t maximum of 32767 and throws.
template <class T>
T Narrow(int64_t v) {
  if (v < std::numeric_limits<T>::min() || v > std::numeric_limits<T>::max()) Overflow();
  return static_cast<T>(v);
}

}  // namespace

int64_t Variant::ToI8() const {
  switch (type()) {
    case VarType::kEmpty:
      return 0;
    case VarType::kBool:
      return std::get<bool>(v_) ? -1 : 0;
    case VarType::kI2:
      return std::get<int16_t>(v_);
    case VarType::kI4:
      return std::get<int32_t>(v_);
    case VarType::kI8:
      return std::get<int64_t>(v_);
    case VarType::kColor:
      return std::get<Color>(v_).value;
    case VarType::kStr: {
      const std::string& s = std::get<std::string>(v_);
      int64_t v = 0;
      auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
      if (ec != std::errc() || end != s.data() + s.size() || s.empty()) Mismatch();
      return v;
    }
    case VarType::kDispatch:
      Mismatch();
  }
  Mismatch();
}

bool Variant::ToBool() const {
  if (type() == VarType::kBool) return std::get<bool>(v_);
  return ToI8() != 0;
}
int16_t Variant::ToI2() const {
  return Narrow<int16_t>(ToI8());
}
int32_t Variant::ToI4() const {
  return Narrow<int32_t>(ToI8());
}

std::string Variant::ToStr() const {
  switch (type()) {
    case VarType::kEmpty:
      return {};
    case VarType::kStr:
      return std::get<std::string>(v_);
    case VarType::kBool:
      return std::get<bool>(v_) ? "True" : "False";
    case VarType::kDispatch:
      Mismatch();
    default:
      return std::to_string(ToI8());
  }
}

Color Variant::ToColor() const {
  if (type() == VarType::kColor) return std::get<Color>(v_);
  return Color{static_cast<uint32_t>(Narrow<int64_t>(ToI8()))};
}

Ptr<IDispatch> Variant::ToDispatch() const {
  if (type() == VarType::kDispatch) return std::get<Ptr<IDispatch>>(v_);
  if (type() == VarType::kEmpty) return {};
  Mismatch();
}

bool Variant::operator==(const Variant& o) const {
  return v_ == o.v_;
}

}  // namespace com
