#pragma once
// A ConstantRate control made straight from the object library, with an event sink that
// records every event and, by default, drains the buffer on Receive the way an application
// does (both pieces, then Taken).

#include <atomic>
#include <cstring>
#include <functional>
#include <thread>
#include <vector>

#include "com/com_ptr.h"
#include "com/connection_point.h"
#include "com/control.h"
#include "host/event_sink.h"
#include "net/constant_rate_ctrl.h"

namespace rate_test {

struct RateEvent {
  enum Kind { kReceive, kOverflow, kDisconnect } kind;
  std::intptr_t data = 0;
  int32_t size = 0;
  std::thread::id thread;
};

class RecordingSink : public host::EventSink<video::_DConstantRateEvents> {
 public:
  void Receive(std::intptr_t data, int32_t size) override {
    // Recorded before the handler runs, so a handler that counts events sees the current one too.
    events.push_back({RateEvent::kReceive, data, size, std::this_thread::get_id()});
    if (on_receive) on_receive(data, size);
  }
  void Overflow() override {
    events.push_back({RateEvent::kOverflow, 0, 0, std::this_thread::get_id()});
    if (on_overflow) on_overflow();
  }
  void Disconnect() override {
    events.push_back({RateEvent::kDisconnect, 0, 0, std::this_thread::get_id()});
    if (on_disconnect) on_disconnect();
  }

  int Count(RateEvent::Kind kind) const {
    int n = 0;
    for (const auto& e : events) n += e.kind == kind;
    return n;
  }

  std::vector<RateEvent> events;
  std::function<void(std::intptr_t, int32_t)> on_receive;
  std::function<void()> on_overflow;
  std::function<void()> on_disconnect;
};

class RateControl {
 public:
  explicit RateControl(const base::Clock& clock = base::Clock::Steady()) {
    impl_ = new video::CConstantRateCtrl(clock);
    static_cast<com::IControl*>(impl_)->AddRef();
    unknown_ = com::Ptr<com::IUnknown>::Adopt(static_cast<com::IControl*>(impl_));
    rate_ = unknown_.As<video::_DConstantRate>();
    unknown_.As<com::IControl>()->InitNew();
    unknown_.As<com::IConnectionPointContainer>()->Advise(video::_DConstantRateEvents::kIid, &sink,
                                                          &cookie_);
    sink.on_receive = [this](std::intptr_t, int32_t) { Drain(); };
  }
  ~RateControl() {
    if (unknown_)
      unknown_.As<com::IConnectionPointContainer>()->Unadvise(video::_DConstantRateEvents::kIid,
                                                              cookie_);
  }

  video::_DConstantRate* operator->() const { return rate_.get(); }
  video::CConstantRateCtrl& impl() const { return *impl_; }
  com::Ptr<com::IUnknown>& unknown() { return unknown_; }

  // Copies both pieces to `received` and reports them used.
  void Drain() {
    Append(rate_->data1(), rate_->size1());
    Append(rate_->data2(), rate_->size2());
    // Taken comes last because it gives up the bytes just copied. Pieces of 10 and 45 bytes are
    // reported as one count of 55.
    rate_->Taken(rate_->size1() + rate_->size2());
  }
  bool Send(const std::vector<uint8_t>& bytes) {
    return rate_->Send(reinterpret_cast<std::intptr_t>(bytes.data()),
                       static_cast<int32_t>(bytes.size()));
  }
  int32_t Buffered() { return rate_->size1() + rate_->size2(); }

  // Destroys the control now (the Ptr's last reference).
  void Destroy() {
    unknown_.As<com::IConnectionPointContainer>()->Unadvise(video::_DConstantRateEvents::kIid,
                                                            cookie_);
    // Both references have to go for the control to be destroyed; afterwards impl() and operator->
    // must not be used.
    rate_.reset();
    unknown_.reset();
    impl_ = nullptr;
  }

  RecordingSink sink;
  std::vector<uint8_t> received;

 private:
  void Append(std::intptr_t data, int32_t size) {
    // An empty piece may have address 0, so it is left out before the address is used.
    if (size <= 0) return;
    auto* p = reinterpret_cast<const uint8_t*>(data);
    received.insert(received.end(), p, p + size);
  }

  video::CConstantRateCtrl* impl_ = nullptr;
  com::Ptr<com::IUnknown> unknown_;
  com::Ptr<video::_DConstantRate> rate_;
  uint32_t cookie_ = 0;
};

// Bytes 0, 1, 2, ... offset by `seed`, so order and loss show.
inline std::vector<uint8_t> Pattern(size_t n, unsigned seed = 0) {
  std::vector<uint8_t> out(n);
  // The i / 251 term keeps the values from repeating every 256 bytes: with seed 0, index 0 gives
  // 0, but index 256 gives 1792 + 1 = 1793, which is 1 in a byte.
  for (size_t i = 0; i < n; ++i) out[i] = static_cast<uint8_t>((i * 7 + seed + i / 251) & 0xFF);
  return out;
}

}  // namespace rate_test
