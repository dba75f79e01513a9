#include "client/receive_statistics.h"

namespace client {

void ReceiveStatistics::Restart() {
  current_ = 0;
  in_use_ = 1;
  slots_[0] = 0;
  lost_frames_ = 0;
  received_ = false;
  quiet_seconds_ = 0;
}

std::string ReceiveStatistics::Tick() {
  if (slots_[current_] != 0) {
    received_ = true;
    quiet_seconds_ = 0;
  } else if (received_) {
    ++quiet_seconds_;
  }
  int64_t sum = 0;
  for (int i = 0; i < in_use_; ++i) sum += slots_[i];
  // Kilobits of 1000 bits, cut toward zero.
  const auto kbit = static_cast<int64_t>(static_cast<double>(sum) * 0.008 / in_use_);
  std::string text = std::to_string(kbit) + " kBit/s";
  if (lost_frames_ != 0) text += ", " + std::to_string(lost_frames_) + " Lost";
  if (quiet_seconds_ >= kQuietSeconds)
    text += ", keine Daten seit " + std::to_string(quiet_seconds_) + " s";

  // Before the first byte there is no stream to average: the slot stays current, so the
  // first second of a stream is not diluted by the wait for it.
  if (!received_) return text;
  current_ = (current_ + 1) % kSlots;
  slots_[current_] = 0;
  if (in_use_ < kSlots) ++in_use_;
  return text;
}

}  // namespace client
