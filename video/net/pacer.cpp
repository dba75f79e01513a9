#include "net/pacer.h"

#include <algorithm>
#include <cmath>
#include <limits>

namespace video {

uint32_t Pacer::PeriodOf(uint32_t block, uint32_t rate) {
  // A block's time at the rate, less the slack a late tick needs.
  const double block_ms = static_cast<double>(block) / static_cast<double>(rate) * 8 * 1000;
  const double period = block_ms - static_cast<double>(kSlackNs) / 1e6;
  if (period >= static_cast<double>(std::numeric_limits<uint32_t>::max()))
    return std::numeric_limits<uint32_t>::max();
  return std::max<uint32_t>(1, static_cast<uint32_t>(std::max(period, 0.0)));
}

void Pacer::Configure(uint32_t rate, uint32_t block) {
  rate_ = rate;
  period_ms_ = PeriodOf(block, rate);
  const double per_ns = static_cast<double>(rate) / 8e9;
  const double tick_ns = static_cast<double>(period_ms_) * 1e6;
  if (per_ns * (tick_ns + kSlackNs) <= static_cast<double>(block)) {
    depth_ = block;
  } else {
    const double tick_bytes = per_ns * (tick_ns + kMultiBlockSlackNs);
    depth_ = std::max<uint64_t>(block, static_cast<uint64_t>(std::ceil(tick_bytes - 1e-6)));
  }
  Reset();
}

void Pacer::Reset() {
  credit_ = static_cast<double>(depth_);
  clock_started_ = false;
}

uint64_t Pacer::Allowance(int64_t now_ns) {
  if (clock_started_ && now_ns > last_ns_) {
    const double earned =
        static_cast<double>(rate_) / 8 * static_cast<double>(now_ns - last_ns_) / 1e9;
    credit_ = std::min(static_cast<double>(depth_), credit_ + earned);
  }
  if (!clock_started_ || now_ns > last_ns_) last_ns_ = now_ns;
  clock_started_ = true;
  return static_cast<uint64_t>(credit_);
}

void Pacer::Spend(uint64_t bytes) {
  credit_ = std::max(0.0, credit_ - static_cast<double>(bytes));
}

int64_t Pacer::NsUntil(uint64_t bytes) const {
  const double missing = static_cast<double>(std::min(bytes, depth_)) - credit_;
  if (missing <= 0) return 0;
  return static_cast<int64_t>(std::ceil(missing * 8e9 / static_cast<double>(rate_)));
}

}  // namespace video
