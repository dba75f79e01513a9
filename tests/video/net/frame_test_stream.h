#pragma once
// Test helpers for the framed stream: frames built from a header and data, their wire bytes,
// and a sink that records what a parser reports.

#include <cstring>
#include <string>
#include <vector>

#include "net/frame_parser.h"
#include "net/frame_writer.h"
#include "video/bitmap_info_header.h"

namespace frame_test {

using Bytes = std::vector<uint8_t>;

// A compressed frame: header (with colour table) and data, biSizeImage = data size.
struct Frame {
  Bytes header;
  Bytes data;
  bool operator==(const Frame&) const = default;
};

inline Frame MakeFrame(Bytes data, uint32_t clr_used = 0, uint32_t extra_header = 0) {
  video::BitmapInfoHeader h;
  h.biSize = 40 + extra_header;
  h.biWidth = 16;
  h.biHeight = 16;
  h.biBitCount = 24;
  h.biCompression = video::MakeFourCC('M', 'J', 'P', 'G');
  h.biSizeImage = uint32_t(data.size());
  h.biClrUsed = clr_used;
  Frame f;
  f.header.resize(40 + extra_header + 4 * clr_used, 0x11);
  std::memcpy(f.header.data(), &h, sizeof h);
  f.data = std::move(data);
  return f;
}

struct ChunkRecorder : video::FrameWriter::Sink {
  std::vector<Bytes> chunks;
  std::vector<const uint8_t*> addresses;
  void Chunk(const uint8_t* data, int32_t size) override {
    chunks.emplace_back(data, data + size);
    addresses.push_back(data);
  }
  Bytes Joined() const {
    Bytes out;
    for (const auto& c : chunks) out.insert(out.end(), c.begin(), c.end());
    return out;
  }
};

inline Bytes Encode(const Frame& f) {
  ChunkRecorder rec;
  video::FrameWriter::Write(f.header.data(), uint32_t(f.header.size()), f.data.data(),
                            uint32_t(f.data.size()), rec);
  return rec.Joined();
}

inline Bytes Encode(const std::vector<Frame>& frames) {
  Bytes out;
  for (const auto& f : frames) {
    Bytes b = Encode(f);
    out.insert(out.end(), b.begin(), b.end());
  }
  return out;
}

// Records frames (copied out of the parser's buffer during the call) and losses, in order.
struct Recorder : video::FrameParser::Sink {
  std::vector<Frame> frames;
  std::string events;  // 'F' per frame, 'L' per loss
  void OnFrame(const uint8_t* bmph, const uint8_t* data, int32_t size) override {
    video::BitmapInfoHeader h;
    std::memcpy(&h, bmph, sizeof h);
    Frame f;
    f.header.assign(bmph, bmph + h.biSize + 4 * h.biClrUsed);
    f.data.assign(data, data + size);
    frames.push_back(std::move(f));
    events += 'F';
  }
  void FrameLost() override { events += 'L'; }
};

// Presents a byte stream to the parser the way a receiver's buffer does: bytes arrive in
// steps, the parser sees everything not yet used, and what it uses is removed.
class Feeder {
 public:
  explicit Feeder(video::FrameParser& parser, Recorder& sink) : parser_(parser), sink_(sink) {}
  // Appends bytes and offers the whole buffer, split into two pieces at `split` (clamped).
  void Push(const uint8_t* data, size_t size, size_t split = 0) {
    pending_.insert(pending_.end(), data, data + size);
    split = std::min(split, pending_.size());
    const size_t used = parser_.Receive({pending_.data(), split},
                                        {pending_.data() + split, pending_.size() - split}, sink_);
    pending_.erase(pending_.begin(), pending_.begin() + used);
  }
  size_t pending() const { return pending_.size(); }

 private:
  video::FrameParser& parser_;
  Recorder& sink_;
  Bytes pending_;
};

}  // namespace frame_test
