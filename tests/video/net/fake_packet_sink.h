#pragma once
// A packet sink without a network: every write it takes is recorded as the datagram (or the
// stream piece) it would have been. Room, failure and a stream peer's acknowledgements are
// set by the test.

#include <algorithm>
#include <cstdint>
#include <limits>
#include <vector>

#include "net/packet_sink.h"

namespace rate_test {

class FakePacketSink final : public video::PacketSink {
 public:
  int Put(const uint8_t* data, uint32_t size) override {
    if (fail) return -1;
    // A datagram goes whole or not at all; a stream takes what fits.
    uint64_t n = std::min<uint64_t>(size, room);
    if (!stream && n < size) n = 0;
    room -= n;
    taken += n;
    if (n > 0) writes.emplace_back(data, data + n);
    return static_cast<int>(n);
  }
  int AwaitingAcknowledgement() const override {
    return stream ? static_cast<int>(taken - acknowledged) : -1;
  }
  void ResetOnClose() override { reset = true; }

  // The writes since the last call, in order.
  std::vector<std::vector<uint8_t>> TakeWrites() { return std::exchange(writes, {}); }

  uint64_t room = std::numeric_limits<uint64_t>::max();  // bytes it takes from now on
  bool fail = false;
  bool stream = false;
  uint64_t taken = 0;
  uint64_t acknowledged = 0;  // of the bytes taken (stream only)
  bool reset = false;
  std::vector<std::vector<uint8_t>> writes;
};

}  // namespace rate_test
