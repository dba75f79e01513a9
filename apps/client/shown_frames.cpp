#include "client/shown_frames.h"

#include "video/frame_stamp.h"

namespace client {

void ShownFrames::Add(const video::BitmapInfoHeader* bmph, const void* data, uint32_t size) {
  ++count_;
  if (!bmph || !data) return;
  const std::optional<video::FrameStamp> stamp = video::ReadStamp(*bmph, data, size);
  if (on_shown) {
    on_shown(stamp ? std::optional<uint32_t>(stamp->frame_number) : std::nullopt,
             PictureHash(data, size));
  }
  if (!stamp) return;
  ++stamped_;
  last_latency_us_ = video::WallClockMicros() - stamp->capture_time_us;
  if (last_stamp_) {
    if (stamp->frame_number > *last_stamp_)
      stamp_gaps_ += stamp->frame_number - *last_stamp_ - 1;
    else
      ++stamp_disorder_;
  }
  last_stamp_ = stamp->frame_number;
}

uint64_t ShownFrames::PictureHash(const void* data, uint32_t size) {
  uint64_t hash = 0xcbf29ce484222325u;
  const auto* p = static_cast<const uint8_t*>(data);
  for (uint32_t i = 0; i < size; ++i) hash = (hash ^ p[i]) * 0x100000001b3u;
  return hash;
}

}  // namespace client
