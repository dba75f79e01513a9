#pragma once
// The data-rate display of the receiving window: bytes are counted into ten one-second slots,
// and each tick of the window's one-second timer shows their average in kBit/s, followed by
// the frames lost since the last restart, and a hint when the stream has gone quiet.
//
// Thread: the GUI thread (the owner of the window and its timer).

#include <array>
#include <cstdint>
#include <string>

namespace client {

class ReceiveStatistics {
 public:
  static constexpr int kSlots = 10;
  // Seconds without a byte after which the status line says that nothing arrives.
  static constexpr int kQuietSeconds = 3;

  ReceiveStatistics() { Restart(); }

  // Back to the start: one slot in use, empty, no frame lost, nothing received yet.
  void Restart();
  // Bytes that arrived now go into the current slot.
  void AddBytes(int64_t count) { slots_[current_] += count; }
  void AddLostFrame() { ++lost_frames_; }

  // One timer tick: the status-line text for the slots so far, then the next slot. A second
  // without bytes counts as 0 once the stream has begun, so a stream that stops falls to
  // "0 kBit/s" within ten ticks;
  // from kQuietSeconds silent ticks on (once something had arrived) the text ends with
  // ", keine Daten seit N s".
  std::string Tick();

  int64_t lost_frames() const { return lost_frames_; }
  int slots_in_use() const { return in_use_; }
  int quiet_seconds() const { return quiet_seconds_; }

 private:
  std::array<int64_t, kSlots> slots_{};
  int current_ = 0;  // index of the slot counting now
  int in_use_ = 1;   // how many slots enter the average
  int64_t lost_frames_ = 0;
  bool received_ = false;  // any byte since the restart
  int quiet_seconds_ = 0;  // ticks in a row whose slot stayed empty
};

}  // namespace client
