#pragma once
// Connects a program's handler object to a control's events. The handler derives from
// EventSink<_DXxxEvents> and overrides the events it wants; the program owns it (it is not
// deleted through Release). EventConnection advises on construction and unadvises on
// destruction, so a handler never outlives its connection.
//
// Thread: the control's thread.

#include <atomic>

#include "com/com_ptr.h"
#include "com/connection_point.h"
#include "host/control_host.h"

namespace host {

template <class Events>
class EventSink : public Events {
 public:
  com::HResult QueryInterface(const com::Guid& iid, void** out) override {
    if (!out) return com::kPointer;
    if (iid == com::IUnknown::kIid || iid == Events::kIid) {
      *out = static_cast<Events*>(this);
      return com::kOk;
    }
    *out = nullptr;
    return com::kNoInterface;
  }
  // The program owns the sink; references only guard against use after an early release.
  uint32_t AddRef() override { return ++refs_; }
  uint32_t Release() override { return --refs_; }

 protected:
  ~EventSink() = default;

 private:
  std::atomic<uint32_t> refs_{1};
};

class EventConnection {
 public:
  EventConnection() = default;
  template <class Control>
  EventConnection(const com::Ptr<Control>& control, const com::Guid& events_iid,
                  com::IUnknown* sink)
      : container_(control.template As<com::IConnectionPointContainer>()), iid_(events_iid) {
    if (!container_ || com::Failed(container_->Advise(iid_, sink, &cookie_)))
      throw HostError("Cannot connect to the control's events");
  }
  EventConnection(EventConnection&& o) noexcept { *this = std::move(o); }
  EventConnection& operator=(EventConnection&& o) noexcept {
    Disconnect();
    container_ = std::move(o.container_);
    iid_ = o.iid_;
    cookie_ = o.cookie_;
    o.container_.reset();
    return *this;
  }
  ~EventConnection() { Disconnect(); }

  void Disconnect() {
    if (container_) container_->Unadvise(iid_, cookie_);
    container_.reset();
  }

 private:
  com::Ptr<com::IConnectionPointContainer> container_;
  com::Guid iid_;
  uint32_t cookie_ = 0;
};

// Connects `sink` (an EventSink<Events>) to `control`.
template <class Events, class Control>
EventConnection Connect(const com::Ptr<Control>& control, EventSink<Events>* sink) {
  return EventConnection(control, Events::kIid, static_cast<Events*>(sink));
}

}  // namespace host
