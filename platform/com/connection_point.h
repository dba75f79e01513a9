#pragma once
// Event sinks of one event interface. A sink is either the typed event interface E or a
// generic IDispatch that receives the event by number. Raise calls every sink in turn on the
// calling thread and returns after the last handler has returned. A handler may connect or
// disconnect sinks; the call in progress still reaches the sinks it started with.
//
// Thread: the owning control's thread only.

#include <vector>

#include "com/dispatch.h"
#include "com/event_table.h"

namespace com {

inline constexpr HResult kConnectCannotConnect = static_cast<HResult>(0x80040202);
inline constexpr HResult kConnectNoConnection = static_cast<HResult>(0x80040200);

struct IConnectionPointContainer : IUnknown {
  static constexpr Guid kIid = MakeGuid("{B196B284-BAB4-101A-B69C-00AA00341D07}");

  // Connects `sink` to the event interface `events_iid`; *cookie identifies the connection.
  virtual HResult Advise(const Guid& events_iid, IUnknown* sink, uint32_t* cookie) = 0;
  virtual HResult Unadvise(const Guid& events_iid, uint32_t cookie) = 0;

 protected:
  ~IConnectionPointContainer() = default;
};

template <class E>
class ConnectionPoint {
 public:
  HResult Advise(IUnknown* sink, uint32_t* cookie) {
    if (!sink || !cookie) return kPointer;
    Entry entry{next_cookie_, {}, {}};
    void* out = nullptr;
    if (Succeeded(sink->QueryInterface(E::kIid, &out))) {
      entry.typed = Ptr<E>::Adopt(static_cast<E*>(out));
    } else if (Succeeded(sink->QueryInterface(IDispatch::kIid, &out))) {
      entry.generic = Ptr<IDispatch>::Adopt(static_cast<IDispatch*>(out));
    } else {
      return kConnectCannotConnect;
    }
    *cookie = next_cookie_++;
    sinks_.push_back(std::move(entry));
    return kOk;
  }

  HResult Unadvise(uint32_t cookie) {
    for (auto it = sinks_.begin(); it != sinks_.end(); ++it) {
      if (it->cookie == cookie) {
        sinks_.erase(it);
        return kOk;
      }
    }
    return kConnectNoConnection;
  }

  void Clear() { sinks_.clear(); }
  bool empty() const { return sinks_.empty(); }

  template <auto Fn, class... A>
  void Raise(const EventTable<E>& table, const A&... args) {
    if (sinks_.empty()) return;
    if (sinks_.size() == 1) {  // the common case: no copy of the sink list
      Entry only = sinks_.front();
      Deliver<Fn>(only, table, args...);
      return;
    }
    std::vector<Entry> snapshot = sinks_;
    for (auto& s : snapshot) Deliver<Fn>(s, table, args...);
  }

 private:
  struct Entry {
    uint32_t cookie;
    Ptr<E> typed;
    Ptr<IDispatch> generic;
  };

  template <auto Fn, class... A>
  static void Deliver(Entry& s, const EventTable<E>& table, const A&... args) {
    if (s.typed) {
      ((*s.typed).*Fn)(args...);
    } else {
      const Variant values[] = {Variant(args)..., Variant()};
      s.generic->Invoke(table.template IdOf<Fn>(), InvokeKind::kMethod,
                        std::span<const Variant>(values, sizeof...(A)), nullptr, nullptr);
    }
  }

  std::vector<Entry> sinks_;
  uint32_t next_cookie_ = 1;
};

}  // namespace com
