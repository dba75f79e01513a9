#include "sender/status_text.h"

#include <charconv>
#include <chrono>
#include <cmath>
#include <ctime>

namespace sender {

std::optional<std::string> FpsText(double dt) {
  if (dt == 0 || !std::isfinite(dt)) return std::nullopt;
  // to_chars ignores the process locale (a German desktop would make printf write "25,0"),
  // so the figure reads like the ratio beside it.
  char buf[64];
  // A gap of 0.04 s gives "25.0". A gap so tiny that its rate overflows the buffer is reported
  // through ec and yields no text.
  const auto r = std::to_chars(buf, buf + sizeof buf, 1.0 / dt, std::chars_format::fixed, 1);
  if (r.ec != std::errc()) return std::nullopt;
  return std::string(buf, r.ptr) + " fps ";
}

std::string InterruptionsText(int count) {
  if (count <= 0) return {};
  return ", " + std::to_string(count) + (count == 1 ? " Unterbrechung" : " Unterbrechungen");
}

std::string FormatText(const std::string& compression, int32_t colors) {
  return " " + (compression.empty() ? std::string("RGB") : compression) + "(" +
         std::to_string(colors) + ")";
}

std::optional<std::string> EncoderFigures(const std::string& codec, int32_t quality,
                                          int32_t frame_nr, int32_t key_frame, int32_t raw_size,
                                          int32_t size) {
  if (raw_size == 0) return std::nullopt;
  // Per mille, rounded, shown as percent with one decimal when it has one.
  const auto tenths = static_cast<int64_t>(std::floor(double(size) * 1000.0 / raw_size + 0.5));
  // 40 of 800 bytes gives 50 tenths and so "5"; 1 of 3 bytes gives 333 and so "33.3".
  std::string ratio = std::to_string(tenths / 10);
  if (tenths % 10 != 0) ratio += "." + std::to_string(std::llabs(tenths % 10));
  return ", " + codec + ":" + std::to_string(quality) + ", " + std::to_string(frame_nr + 1) + "/" +
         std::to_string(key_frame) + ", " + std::to_string(raw_size) + ">" + std::to_string(size) +
         "=" + ratio + "%";
}

double SecondsSinceMidnight() {
  const auto now = std::chrono::system_clock::now();
  const std::time_t t = std::chrono::system_clock::to_time_t(now);
  std::tm local{};
  // Fills the caller's struct, so threads don't share localtime's static buffer.
  localtime_r(&t, &local);
  const double frac =
      std::chrono::duration<double>(now.time_since_epoch()).count() - static_cast<double>(t);
  return local.tm_hour * 3600.0 + local.tm_min * 60.0 + local.tm_sec + frac;
}

}  // namespace sender
