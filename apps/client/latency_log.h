#pragma once
// --latency-log FILE: one line per shown frame, so users and benchmarks get the whole
// distribution instead of the one latest figure of --stats:
//
//   frame=N capture_us=T shown_us=T latency_us=D bytes=B picture=WxH
//
// frame and capture_us come from the test-pattern stamp ("-" for a frame without one, and then
// latency_us is "-" too); shown_us is the wall clock (the stamp's clock) right after drawing;
// bytes is the compressed frame as received, picture the decoded size. Each line is flushed,
// so a client ended by a signal leaves whole lines.
//
// Thread: the GUI thread.

#include <cstdint>
#include <fstream>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "video/bitmap_info_header.h"

namespace client {

struct ShownFrameFacts {
  std::optional<uint32_t> frame_number;    // from the stamp
  std::optional<int64_t> capture_time_us;  // from the stamp
  int64_t shown_time_us = 0;
  uint32_t received_bytes = 0;
  int32_t width = 0;
  int32_t height = 0;
};

// One line, without its line end.
std::string LatencyLine(const ShownFrameFacts& facts);

// What a shown frame tells: its stamp, if any, and its size.
ShownFrameFacts FactsOfShownFrame(const video::BitmapInfoHeader* bmph, const void* data,
                                  uint32_t size, uint32_t received_bytes, int64_t shown_time_us);

class LatencyLog {
 public:
  // Opens (and empties) `path`; the reason when it cannot be written.
  static base::Result<std::unique_ptr<LatencyLog>> Open(const std::string& path);

  void Write(const ShownFrameFacts& facts);

 private:
  explicit LatencyLog(std::ofstream out) : out_(std::move(out)) {}
  std::ofstream out_;
};

}  // namespace client
