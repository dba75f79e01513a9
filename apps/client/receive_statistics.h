#pragma once
// The data-rate display of the receiving window: bytes are counted into ten one-second slots,
// and each tick of the window's one-second timer shows their average in kBit/s, followed by
// the frames lost since the last restart.
//
// Thread: the GUI thread (the owner of the window and its timer).

#include <array>
#include <cstdint>
#include <string>

namespace client {

class ReceiveStatistics {
 public:
  static constexpr int kSlots = 10;

  ReceiveStatistics() { Restart(); }

  // Back to the start: one slot in use, empty, no frame lost.
  void Restart();
  // Bytes that arrived now go into the current slot.
  void AddBytes(int64_t count) { slots_[current_] += count; }
  void AddLostFrame() { ++lost_frames_; }

  // One timer tick: the status-line text for the slots so far. The slot advances only when
  // something arrived in it, so a silent second stays current and pulls the average down.
  std::string Tick();

  int64_t lost_frames() const { return lost_frames_; }
  int slots_in_use() const { return in_use_; }

 private:
  std::array<int64_t, kSlots> slots_{};
  int current_ = 0;  // index of the slot counting now
  int in_use_ = 1;   // how many slots enter the average
  int64_t lost_frames_ = 0;
};

}  // namespace client
