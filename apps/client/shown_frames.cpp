/*
 * Counts each frame and, where a stamp can be read, compares it with the previous one.
 */
#include "client/shown_frames.h"

#include "test_pattern_stamp.h"

namespace client {

void ShownFrames::Add(const video::BitmapInfoHeader* bmph, const void* data, uint32_t size) {
  ++count_;
  if (!bmph || !data) return;
  const std::optional<apps::FrameStamp> stamp = apps::ReadStamp(*bmph, data, size);
  if (!stamp) return;
  ++stamped_;
  last_latency_us_ = apps::WallClockMicros() - stamp->capture_time_us;
  if (last_stamp_) {
    // Stamps 5 then 8 add two gaps; an equal or lower number counts as disorder.
    if (stamp->frame_number > *last_stamp_)
      stamp_gaps_ += stamp->frame_number - *last_stamp_ - 1;
    else
      ++stamp_disorder_;
  }
  last_stamp_ = stamp->frame_number;
}

}  // namespace client
