#include "net/frame_writer.h"

#include <cstring>

#include "net/frame_marker.h"

namespace video {

void FrameWriter::Write(const uint8_t* header, uint32_t header_size, const uint8_t* data,
                        uint32_t data_size, Sink& sink) {
  // Counts payload bytes only, without stuffing, just as the parser leaves stuffing out of its
  // remaining count. A length of 1000 (0x3E8) goes out as E8 03 00 00.
  const uint32_t length = header_size + data_size;
  const uint8_t length_bytes[4] = {uint8_t(length), uint8_t(length >> 8), uint8_t(length >> 16),
                                   uint8_t(length >> 24)};
  sink.Chunk(kFrameMarker, sizeof kFrameMarker);
  sink.Chunk(length_bytes, sizeof length_bytes);
  int match = 0;
  WriteStuffed(header, header_size, match, sink);
  WriteStuffed(data, data_size, match, sink);
}

std::vector<uint8_t> FrameWriter::Framed(const uint8_t* header, uint32_t header_size,
                                         const uint8_t* data, uint32_t data_size) {
  // Counted first, so the block is had once at its size: a frame is the largest thing the
  // sending side allocates, once per frame.
  struct Counter final : Sink {
    void Chunk(const uint8_t*, int32_t size) override { total += size_t(size); }
    size_t total = 0;
  } counter;
  Write(header, header_size, data, data_size, counter);
  struct Appender final : Sink {
    void Chunk(const uint8_t* chunk, int32_t size) override {
      out.insert(out.end(), chunk, chunk + size);
    }
    std::vector<uint8_t> out;
  } appender;
  appender.out.reserve(counter.total);
  Write(header, header_size, data, data_size, appender);
  return std::move(appender.out);
}

void FrameWriter::WriteStuffed(const uint8_t* run, uint32_t size, int& match, Sink& sink) {
  if (size == 0) return;
  const uint8_t* start = run;
  const uint8_t* p = run;
  const uint8_t* const end = run + size;
  while (p < end) {
    if (match == 0) {
      // Only FE can start a prefix: skip straight to the next one.
      p = static_cast<const uint8_t*>(std::memchr(p, kFrameMarker[0], size_t(end - p)));
      if (!p) break;
    }
    match = NextMarkerMatch(match, *p++);
    if (match == kFrameMarkerPrefix) {
      // The chunk ends with the prefix, so the stuffing byte follows it directly, even when the
      // prefix ends the payload; the parser's Search then uses that byte up.
      sink.Chunk(start, int32_t(p - start));
      sink.Chunk(&kStuffingByte, 1);
      start = p;
      match = 0;
    }
  }
  if (start < end) sink.Chunk(start, int32_t(end - start));
}

}  // namespace video
