#pragma once
// The one declaration of a control class's dispatch interface. Each entry names the member's
// number, name, kind and flags and points at the typed getter, setter or method; Invoke,
// GetIDsOfNames, the type-library description and property persistence are all derived from
// it, so the typed and the numbered interface cannot drift apart.
//
//   using M = com::Members<CCodecCtrl>;
//   M::Prop<&_DCodec::Quality, &_DCodec::SetQuality>(1, "Quality", com::kNonBrowsable)
//   M::Get<&_DCodec::FrameNr>(2, "FrameNr", com::kReadOnly)
//   M::Method<&_DCodec::EncodeFrame>(7, "EncodeFrame", {"bmph", "data", "size"})
//   M::Prop<...>(...).Persist<&Props::data_rate>("DataRate")
//   M::Prop<...>(...).NotSaved<&Props::receiving>()
//
// A property without a setter is computed read-only: a put raises the framework's standard
// error 383 "Property is read-only".
//
// Property values live in the control's plain `Props props_` (member initialisers are the
// defaults; a reset is `props_ = {}`), reached by the table through `friend struct
// com::PropsAccess`. Every field of Props has exactly one row: Persist (saved under a name,
// default from Props{}) or NotSaved. A field without its row makes the table's construction
// fail, so every use of the control, and its tests, fail at once.

#include <cstddef>
#include <span>
#include <stdexcept>
#include <string>
#include <tuple>
#include <type_traits>
#include <utility>
#include <vector>

#include "com/control_error.h"
#include "com/type_description.h"
#include "com/variant.h"

namespace com {

namespace detail {

template <class F>
struct MemFn;
template <class R, class X, class... A>
struct MemFn<R (X::*)(A...)> {
  using Ret = R;
  using Args = std::tuple<std::remove_cvref_t<A>...>;
  static constexpr size_t kArity = sizeof...(A);
};
template <class R, class X, class... A>
struct MemFn<R (X::*)(A...) const> : MemFn<R (X::*)(A...)> {};
template <class R, class X, class... A>
struct MemFn<R (X::*)(A...) noexcept> : MemFn<R (X::*)(A...)> {};
template <class R, class X, class... A>
struct MemFn<R (X::*)(A...) const noexcept> : MemFn<R (X::*)(A...)> {};

template <class F>
struct FieldOf;
template <class T, class X>
struct FieldOf<T X::*> {
  using Type = T;
  using Owner = X;
};

// Converts to any field type but the aggregate itself, so it counts an aggregate's fields.
template <class Aggregate>
struct AnyField {
  template <class U>
  requires(!std::is_same_v<std::remove_cvref_t<U>, Aggregate>) operator U() const;
};

// The number of fields of a plain aggregate (no base classes, no arrays).
template <class T, class... A>
constexpr size_t FieldCount() {
  if constexpr (requires { T{A{}..., AnyField<T>{}}; })
    return FieldCount<T, A..., AnyField<T>>();
  else
    return sizeof...(A);
}

// Where field F lies inside its aggregate: tells the table's rows apart.
template <auto F>
std::ptrdiff_t OffsetOf() {
  using X = typename FieldOf<decltype(F)>::Owner;
  static const X probe{};
  return reinterpret_cast<const char*>(&(probe.*F)) - reinterpret_cast<const char*>(&probe);
}

// Calls typed member Fn with variant arguments converted to its parameter types.
template <auto Fn, class Self>
Variant CallWith(Self& self, std::span<const Variant> args) {
  using T = MemFn<decltype(Fn)>;
  if (args.size() != T::kArity) throw ComError(kDispBadParamCount, "Wrong number of arguments");
  return [&]<size_t... I>(std::index_sequence<I...>)->Variant {
    if constexpr (std::is_void_v<typename T::Ret>) {
      (self.*Fn)(args[I].template To<std::tuple_element_t<I, typename T::Args>>()...);
      return {};
    } else {
      return Variant(
          (self.*Fn)(args[I].template To<std::tuple_element_t<I, typename T::Args>>()...));
    }
  }
  (std::make_index_sequence<T::kArity>{});
}

template <auto Fn, class Self>
void PutWith(Self& self, const Variant& value) {
  using T = MemFn<decltype(Fn)>;
  static_assert(T::kArity == 1, "a property setter takes one value");
  (self.*Fn)(value.template To<std::tuple_element_t<0, typename T::Args>>());
}

template <auto Fn>
std::vector<ParamDescription> ParamsOf(std::vector<std::string> names) {
  using T = MemFn<decltype(Fn)>;
  std::vector<ParamDescription> out;
  [&]<size_t... I>(std::index_sequence<I...>) {
    (out.push_back({I < names.size() ? names[I] : "arg" + std::to_string(I),
                    VarTypeOf<std::tuple_element_t<I, typename T::Args>>::value}),
     ...);
  }
  (std::make_index_sequence<T::kArity>{});
  return out;
}

template <auto Fn>
constexpr VarType ResultOf() {
  return VarTypeOf<std::remove_cvref_t<typename MemFn<decltype(Fn)>::Ret>>::value;
}

}  // namespace detail

// The table's way to a control's `props_`; a control names it a friend.
struct PropsAccess {
  template <class C>
  static auto& Of(C& c) {
    return c.props_;
  }
  template <class C>
  static const auto& Of(const C& c) {
    return c.props_;
  }
};

template <class C>
struct Member {
  MemberDescription desc;
  Variant (*get)(C&, std::span<const Variant>) = nullptr;  // property get, or method call
  void (*put)(C&, const Variant&) = nullptr;

  // Persistence: the saved name and default, and direct access to the stored value, so that
  // loading stores values without running change handlers.
  std::string saved_name;
  Variant saved_default;
  Variant (*read_field)(const C&) = nullptr;
  void (*write_field)(C&, const Variant&) = nullptr;
  // The Props field the row stands for, -1 for none.
  std::ptrdiff_t props_field = -1;

  // A saved property: stored under `name`, its default the field's value in Props{}.
  template <auto Field>
  Member Persist(std::string name) && {
    using T = typename detail::FieldOf<decltype(Field)>::Type;
    saved_name = std::move(name);
    saved_default = Variant(typename detail::FieldOf<decltype(Field)>::Owner{}.*Field);
    read_field = [](const C& c) { return Variant(PropsAccess::Of(c).*Field); };
    write_field = [](C& c, const Variant& v) { PropsAccess::Of(c).*Field = v.template To<T>(); };
    props_field = detail::OffsetOf<Field>();
    return std::move(*this);
  }
  // A property kept in Props and reset with it, but not saved.
  template <auto Field>
  Member NotSaved() && {
    props_field = detail::OffsetOf<Field>();
    return std::move(*this);
  }
};

template <class C>
struct Members {
  // A property read through Getter and written through Setter.
  template <auto Getter, auto Setter>
  static Member<C> Prop(DispId id, std::string name, uint32_t flags = kNoFlags) {
    Member<C> m;
    m.desc = {id,  std::move(name), MemberKind::kProperty, flags, detail::ResultOf<Getter>(), {},
              true};
    m.get = &detail::CallWith<Getter, C>;
    m.put = &detail::PutWith<Setter, C>;
    return m;
  }
  // A property with no setter; Getter may take arguments (DeviceName(nr)).
  template <auto Getter>
  static Member<C> Get(DispId id, std::string name, uint32_t flags = kNoFlags,
                       std::vector<std::string> params = {}) {
    Member<C> m;
    m.desc = {id,
              std::move(name),
              MemberKind::kProperty,
              flags,
              detail::ResultOf<Getter>(),
              detail::ParamsOf<Getter>(std::move(params)),
              false};
    m.get = &detail::CallWith<Getter, C>;
    return m;
  }
  template <auto Fn>
  static Member<C> Method(DispId id, std::string name, std::vector<std::string> params = {},
                          uint32_t flags = kNoFlags) {
    Member<C> m;
    m.desc = {id,    std::move(name),        MemberKind::kMethod,
              flags, detail::ResultOf<Fn>(), detail::ParamsOf<Fn>(std::move(params)),
              false};
    m.get = &detail::CallWith<Fn, C>;
    return m;
  }
};

template <class C>
class MemberTable {
 public:
  MemberTable(std::string interface_name, Guid iid, std::string help,
              std::vector<Member<C>> members)
      : members_(std::move(members)) {
    description_.name = std::move(interface_name);
    description_.iid = iid;
    description_.help = std::move(help);
    for (const auto& m : members_) description_.members.push_back(m.desc);
    CheckPropsRows();
  }

  const Member<C>* Find(DispId id) const {
    for (const auto& m : members_)
      if (m.desc.id == id) return &m;
    return nullptr;
  }
  const std::vector<Member<C>>& members() const { return members_; }
  const TypeDescription& description() const { return description_; }

  // Runs one call against `self`; the common body of every control's Invoke.
  HResult Invoke(C& self, DispId id, InvokeKind kind, std::span<const Variant> args,
                 Variant* result, ErrorInfo* error) const {
    try {
      const Member<C>* m = Find(id);
      if (!m) throw ComError(kDispMemberNotFound, "Member not found");
      if (kind == InvokeKind::kPropertyPut) {
        if (m->desc.kind != MemberKind::kProperty)
          throw ComError(kDispMemberNotFound, "Member not found");
        if (!m->put) throw ControlError(kSetNotSupported, kSetNotSupportedText);
        if (args.size() != 1) throw ComError(kDispBadParamCount, "Wrong number of arguments");
        m->put(self, args[0]);
        if (result) *result = Variant();
      } else {
        Variant v = m->get(self, args);
        if (result) *result = std::move(v);
      }
      if (error) *error = {};
      return kOk;
    } catch (const ComError& e) {
      if (error) *error = {e.status(), e.what(), description_.name};
      return e.status();
    } catch (const std::exception& e) {
      if (error) *error = {kFail, e.what(), description_.name};
      return kFail;
    }
  }

 private:
  // Every field of C::Props has exactly one row.
  void CheckPropsRows() const {
    if constexpr (requires { typename C::Props; }) {
      std::vector<std::ptrdiff_t> fields;
      for (const auto& m : members_) {
        if (m.props_field < 0) continue;
        for (std::ptrdiff_t f : fields)
          if (f == m.props_field)
            throw std::logic_error(description_.name + ": two rows for one Props field (" +
                                   m.desc.name + ")");
        fields.push_back(m.props_field);
      }
      constexpr size_t kFields = detail::FieldCount<typename C::Props>();
      if (fields.size() != kFields)
        throw std::logic_error(description_.name + ": " + std::to_string(kFields) +
                               " Props fields but " + std::to_string(fields.size()) +
                               " rows for them");
    }
  }

  std::vector<Member<C>> members_;
  TypeDescription description_;
};

}  // namespace com
