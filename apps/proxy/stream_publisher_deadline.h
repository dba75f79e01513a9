#pragma once
// How long the publisher waits for a media server: the connection must be up (TCP, the
// protocol's handshake, the stream's header) within kHandshake, and each frame must be taken
// within kWriteStall. libavformat asks Expired() from its interrupt callback while it waits on
// the socket, about ten times a second, so a server that accepts and never answers, or stops
// reading, ends the attempt instead of holding it for the protocol's own minute.
//
// Thread: the publisher's thread only (the interrupt callback runs inside its libavformat
// calls).

#include <chrono>
#include <string>

#include "base/clock.h"

namespace proxy {

class PublishDeadline {
 public:
  enum class Phase { kNone, kHandshake, kWrite };

  static constexpr std::chrono::seconds kHandshake{5};
  static constexpr std::chrono::seconds kWriteStall{5};

  explicit PublishDeadline(const base::Clock& clock) : clock_(clock) {}

  // `phase` starts now; what expired before is forgotten.
  void Arm(Phase phase) {
    phase_ = phase;
    expired_ = Phase::kNone;
    const auto limit = phase == Phase::kHandshake ? kHandshake : kWriteStall;
    end_ = clock_.Now() + limit;
  }
  // No deadline until the next Arm (waiting for frames is not the server's fault).
  void Disarm() { phase_ = Phase::kNone; }

  // Whether the armed phase has run out; it stays out until the next Arm.
  bool Expired() {
    if (expired_ != Phase::kNone) return true;
    if (phase_ == Phase::kNone || clock_.Now() < end_) return false;
    expired_ = phase_;
    return true;
  }
  Phase expired() const { return expired_; }

  // The reason the status line gives for an expired phase.
  static std::string Reason(Phase phase) {
    switch (phase) {
      case Phase::kHandshake:
        return "Server antwortet nicht binnen " + std::to_string(kHandshake.count()) + " s";
      case Phase::kWrite:
        return "Server nimmt seit " + std::to_string(kWriteStall.count()) + " s nichts an";
      case Phase::kNone:
        break;
    }
    return {};
  }

 private:
  const base::Clock& clock_;
  Phase phase_ = Phase::kNone;
  Phase expired_ = Phase::kNone;
  base::Clock::TimePoint end_{};
};

}  // namespace proxy
