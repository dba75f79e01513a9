#pragma once
// The one declaration of an event interface: number, name and parameter names per event, and
// a thunk that replays a dispatch-style call on the typed sink. Raise() uses it to reach typed
// and generic (dispatch) sinks alike.
//
//   using E = com::Events<_DCodecEvents>;
//   static const com::EventTable<_DCodecEvents> t("_DCodecEvents", _DCodecEvents::kIid, "...", {
//     E::Event<&_DCodecEvents::OnFrame>(1, "OnFrame", {"bmph", "data", "size"}), ...});

#include "com/member_table.h"

namespace com {

template <class E>
struct EventMember {
  MemberDescription desc;
  Variant (*typed)(E&, std::span<const Variant>) = nullptr;
};

template <class E>
struct Events {
  template <auto Fn>
  static EventMember<E> Event(DispId id, std::string name, std::vector<std::string> params = {}) {
    EventMember<E> m;
    m.desc = {id,       std::move(name), MemberKind::kMethod,
              kNoFlags, VarType::kEmpty, detail::ParamsOf<Fn>(std::move(params)),
              false};
    m.typed = &detail::CallWith<Fn, E>;
    return m;
  }
};

template <class E>
class EventTable {
 public:
  EventTable(std::string interface_name, Guid iid, std::string help,
             std::vector<EventMember<E>> members)
      : members_(std::move(members)) {
    description_.name = std::move(interface_name);
    description_.iid = iid;
    description_.help = std::move(help);
    for (const auto& m : members_) description_.members.push_back(m.desc);
  }

  // The number of the event whose typed member is Fn.
  template <auto Fn>
  DispId IdOf() const {
    for (const auto& m : members_)
      if (m.typed == &detail::CallWith<Fn, E>) return m.desc.id;
    return kDispIdUnknown;
  }
  const EventMember<E>* Find(DispId id) const {
    for (const auto& m : members_)
      if (m.desc.id == id) return &m;
    return nullptr;
  }
  const TypeDescription& description() const { return description_; }

 private:
  std::vector<EventMember<E>> members_;
  TypeDescription description_;
};

}  // namespace com
