#pragma once
// Counts the frames the window has drawn and reads the test-pattern stamp in each, so a
// script (--stats) sees how many frames arrived, whether any of the stamped ones went missing
// on the way, and how old the latest one was when it was drawn.
//
// Thread: the GUI thread.

#include <cstdint>
#include <functional>
#include <optional>

#include "video/bitmap_info_header.h"

namespace client {

class ShownFrames {
 public:
  // One decoded frame as the Decoder raised it.
  void Add(const video::BitmapInfoHeader* bmph, const void* data, uint32_t size);

  // 64-bit FNV-1a of a decoded picture's bytes: a receiver and a test that decodes what the
  // sender sent compare pictures by it.
  static uint64_t PictureHash(const void* data, uint32_t size);
  // When set, told of every frame with data: its stamp, if it has one, and PictureHash.
  std::function<void(std::optional<uint32_t> stamp, uint64_t picture_hash)> on_shown;

  int64_t count() const { return count_; }
  int64_t stamped() const { return stamped_; }
  // Stamped frame numbers skipped between consecutive stamped frames.
  int64_t stamp_gaps() const { return stamp_gaps_; }
  // Stamps that did not come after the previous one (a restarted or reordered stream).
  int64_t stamp_disorder() const { return stamp_disorder_; }
  std::optional<uint32_t> last_stamp() const { return last_stamp_; }
  // Drawing time minus capture time of the latest stamped frame, microseconds.
  int64_t last_latency_us() const { return last_latency_us_; }

 private:
  int64_t count_ = 0;
  int64_t stamped_ = 0;
  int64_t stamp_gaps_ = 0;
  int64_t stamp_disorder_ = 0;
  std::optional<uint32_t> last_stamp_;
  int64_t last_latency_us_ = 0;
};

}  // namespace client
