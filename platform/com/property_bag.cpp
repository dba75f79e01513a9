#include "com/property_bag.h"

#include <cstring>

#include "base/text.h"

#include "com/control_error.h"
#include "com/type_description.h"

namespace com {

namespace {

constexpr char kMagic[4] = {'V', 'K', 'P', 'B'};

// Appends the raw bytes of v, so numbers are stored in the machine's own byte order. Callers name
// T explicitly to fix the width that FromStream reads back.
template <class T>
void Put(std::vector<uint8_t>& out, T v) {
  uint8_t b[sizeof(T)];
  std::memcpy(b, &v, sizeof(T));
  out.insert(out.end(), b, b + sizeof(T));
}

class Reader {
 public:
  explicit Reader(std::span<const uint8_t> b) : b_(b) {}
  template <class T>
  T Get() {
    Need(sizeof(T));
    T v;
    std::memcpy(&v, b_.data() + pos_, sizeof(T));
    pos_ += sizeof(T);
    return v;
  }
  std::string Text(size_t n) {
    Need(n);
    std::string s(reinterpret_cast<const char*>(b_.data() + pos_), n);
    pos_ += n;
    return s;
  }
  bool AtEnd() const { return pos_ == b_.size(); }

 private:
  // pos_ never passes the end, so the subtraction cannot wrap. With 10 bytes and pos_ at 8, asking
  // for 4 leaves 2 < 4 and throws.
  void Need(size_t n) {
    if (b_.size() - pos_ < n) throw ComError(kInvalidArg, "Saved properties are truncated");
  }
  std::span<const uint8_t> b_;
  size_t pos_ = 0;
};

}  // namespace

std::optional<Variant> PropertyBag::Read(std::string_view name) const {
  for (const auto& [n, v] : items_)
    if (base::EqualsIgnoringAsciiCase(n, name)) return v;
  return std::nullopt;
}

void PropertyBag::Write(std::string_view name, Variant value) {
  for (auto& [n, v] : items_) {
    if (base::EqualsIgnoringAsciiCase(n, name)) {
      v = std::move(value);
      return;
    }
  }
  items_.emplace_back(std::string(name), std::move(value));
}

std::vector<uint8_t> PropertyBag::ToStream() const {
  std::vector<uint8_t> out(kMagic, kMagic + 4);
  Put<uint32_t>(out, static_cast<uint32_t>(items_.size()));
  for (const auto& [name, v] : items_) {
    Put<uint16_t>(out, static_cast<uint16_t>(name.size()));
    out.insert(out.end(), name.begin(), name.end());
    Put<uint8_t>(out, static_cast<uint8_t>(v.type()));
    switch (v.type()) {
      case VarType::kBool:
        Put<uint8_t>(out, v.ToBool());
        break;
      case VarType::kI2:
        Put<int16_t>(out, v.ToI2());
        break;
      case VarType::kI4:
        Put<int32_t>(out, v.ToI4());
        break;
      case VarType::kI8:
        Put<int64_t>(out, v.ToI8());
        break;
      case VarType::kColor:
        Put<uint32_t>(out, v.ToColor().value);
        break;
      case VarType::kStr: {
        std::string s = v.ToStr();
        Put<uint32_t>(out, static_cast<uint32_t>(s.size()));
        out.insert(out.end(), s.begin(), s.end());
        break;
      }
      case VarType::kEmpty:
      case VarType::kDispatch:
        break;  // objects are not saved
    }
  }
  return out;
}

PropertyBag PropertyBag::FromStream(std::span<const uint8_t> bytes) {
  Reader r(bytes);
  if (r.Text(4) != std::string(kMagic, 4))
    throw ComError(kInvalidArg, "Not a saved property block");
  PropertyBag bag;
  uint32_t count = r.Get<uint32_t>();
  for (uint32_t i = 0; i < count; ++i) {
    std::string name = r.Text(r.Get<uint16_t>());
    switch (static_cast<VarType>(r.Get<uint8_t>())) {
      case VarType::kBool:
        bag.Write(name, r.Get<uint8_t>() != 0);
        break;
      case VarType::kI2:
        bag.Write(name, r.Get<int16_t>());
        break;
      case VarType::kI4:
        bag.Write(name, r.Get<int32_t>());
        break;
      case VarType::kI8:
        bag.Write(name, r.Get<int64_t>());
        break;
      case VarType::kColor:
        bag.Write(name, Color{r.Get<uint32_t>()});
        break;
      case VarType::kStr:
        bag.Write(name, r.Text(r.Get<uint32_t>()));
        break;
      case VarType::kEmpty:
      case VarType::kDispatch:
        bag.Write(name, Variant());
        break;
      default:
        throw ComError(kInvalidArg, "Unknown type in saved properties");
    }
  }
  if (!r.AtEnd()) throw ComError(kInvalidArg, "Trailing bytes after saved properties");
  return bag;
}

}  // namespace com
