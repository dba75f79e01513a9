#include "client/latency_log.h"

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>

#include "video/frame_stamp.h"

namespace client {

std::string LatencyLine(const ShownFrameFacts& f) {
  const bool stamped = f.frame_number && f.capture_time_us;
  std::string line = "frame=" + (stamped ? std::to_string(*f.frame_number) : "-");
  line += " capture_us=" + (stamped ? std::to_string(*f.capture_time_us) : "-");
  line += " shown_us=" + std::to_string(f.shown_time_us);
  line += " latency_us=" + (stamped ? std::to_string(f.shown_time_us - *f.capture_time_us) : "-");
  line += " bytes=" + std::to_string(f.received_bytes);
  line += " picture=" + std::to_string(f.width) + "x" + std::to_string(f.height);
  return line;
}

ShownFrameFacts FactsOfShownFrame(const video::BitmapInfoHeader* bmph, const void* data,
                                  uint32_t size, uint32_t received_bytes, int64_t shown_time_us) {
  ShownFrameFacts f;
  f.shown_time_us = shown_time_us;
  f.received_bytes = received_bytes;
  if (!bmph) return f;
  f.width = bmph->biWidth;
  // A top-down frame has a negative height.
  f.height = bmph->biHeight == INT32_MIN ? INT32_MAX : std::abs(bmph->biHeight);
  if (!data) return f;
  if (const auto stamp = video::ReadStamp(*bmph, data, size)) {
    f.frame_number = stamp->frame_number;
    f.capture_time_us = stamp->capture_time_us;
  }
  return f;
}

base::Result<std::unique_ptr<LatencyLog>> LatencyLog::Open(const std::string& path) {
  std::ofstream out(path, std::ios::out | std::ios::trunc);
  if (!out) {
    const int error = errno;
    return base::Fail("cannot write the latency log " + path + ": " + std::strerror(error), error);
  }
  return std::unique_ptr<LatencyLog>(new LatencyLog(std::move(out)));
}

void LatencyLog::Write(const ShownFrameFacts& facts) {
  out_ << LatencyLine(facts) << '\n';
  out_.flush();
}

}  // namespace client
