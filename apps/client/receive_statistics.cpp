/*
 * Averages received bytes over a ring of up to ten slots; 125000 bytes in a single slot read as
 * 1000 kBit/s.
 */
#include "client/receive_statistics.h"

namespace client {

void ReceiveStatistics::Restart() {
  current_ = 0;
  in_use_ = 1;
  slots_[0] = 0;
  lost_frames_ = 0;
}

std::string ReceiveStatistics::Tick() {
  int64_t sum = 0;
  for (int i = 0; i < in_use_; ++i) sum += slots_[i];
  // Kilobits of 1000 bits, cut toward zero.
  const auto kbit = static_cast<int64_t>(static_cast<double>(sum) * 0.008 / in_use_);
  std::string text = std::to_string(kbit) + " kBit/s";
  if (lost_frames_ != 0) text += ", " + std::to_string(lost_frames_) + " Lost";

  if (slots_[current_] != 0) {
    current_ = (current_ + 1) % kSlots;
    // Once the ring has wrapped, this slot still holds the oldest second and must be emptied
    // before it counts again.
    slots_[current_] = 0;
    if (in_use_ < kSlots) ++in_use_;
  }
  return text;
}

}  // namespace client
