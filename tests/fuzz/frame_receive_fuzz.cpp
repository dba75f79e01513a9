// The framed stream comes from the network: any bytes may arrive, split anyhow. The input is
// parsed the way a receiver presents its buffer (in steps, in two pieces, the unused rest
// offered again); every frame handed out must lie inside the parser's payload, and a frame
// built from the input must come back unchanged.
#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "net/frame_parser.h"
#include "net/frame_writer.h"
#include "video/bitmap_info_header.h"

namespace {

struct CheckingSink : video::FrameParser::Sink {
  uint32_t sum = 0;
  int frames = 0;
  int lost = 0;
  std::vector<std::vector<uint8_t>> datas;
  void OnFrame(const uint8_t* bmph, const uint8_t* data, int32_t size) override {
    video::BitmapInfoHeader h;
    std::memcpy(&h, bmph, sizeof h);
    if (size < 0) __builtin_trap();
    // Touch every byte of the triple, so the sanitizer sees any that lie outside.
    for (uint32_t i = 0; i < h.biSize + 4 * h.biClrUsed; ++i) sum += bmph[i];
    for (int32_t i = 0; i < size; ++i) sum += data[i];
    datas.emplace_back(data, data + size);
    ++frames;
  }
  void FrameLost() override { ++lost; }
};

struct Collect : video::FrameWriter::Sink {
  std::vector<uint8_t> bytes;
  void Chunk(const uint8_t* data, int32_t size) override {
    bytes.insert(bytes.end(), data, data + size);
  }
};

// Feeds `stream` in steps drawn from `steps`, split into two pieces, as a receiver would.
void Feed(video::FrameParser& parser, const std::vector<uint8_t>& stream, const uint8_t* steps,
          size_t step_count, CheckingSink& sink) {
  std::vector<uint8_t> pending;
  size_t pos = 0;
  size_t k = 0;
  while (pos < stream.size()) {
    const uint8_t s = step_count ? steps[k++ % step_count] : 0xFF;
    // At most about 64 calls per input, so long inputs stay fast.
    const size_t step = std::max<size_t>(size_t(s) + 1, stream.size() / 64);
    const size_t n = std::min<size_t>(step, stream.size() - pos);
    pending.insert(pending.end(), stream.begin() + pos, stream.begin() + pos + n);
    pos += n;
    const size_t split = (size_t(s) * 7) % (pending.size() + 1);
    // Separate allocations, so reading past a piece is caught.
    std::vector<uint8_t> a(pending.begin(), pending.begin() + split);
    std::vector<uint8_t> b(pending.begin() + split, pending.end());
    const size_t used = parser.Receive(a, b, sink);
    if (used > pending.size()) __builtin_trap();
    pending.erase(pending.begin(), pending.begin() + used);
  }
  // Whatever is left waits for a length field: at most three bytes.
  if (pending.size() > 3) __builtin_trap();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  const size_t step_count = std::min<size_t>(data[0] % 16, size - 1);
  const uint8_t* steps = data + 1;
  const std::vector<uint8_t> stream(data + 1 + step_count, data + size);

  // 1. The input as a raw stream.
  {
    video::FrameParser parser;
    CheckingSink sink;
    Feed(parser, stream, steps, step_count, sink);
  }

  // 2. The input as the data of one frame, between two others: all three come back.
  {
    video::BitmapInfoHeader h;
    h.biWidth = h.biHeight = 16;
    h.biBitCount = 24;
    h.biCompression = video::MakeFourCC('M', 'J', 'P', 'G');
    h.biSizeImage = uint32_t(stream.size());
    Collect wire;
    const uint8_t small[3] = {0xFE, 0xD5, 0x34};
    video::BitmapInfoHeader hs = h;
    hs.biSizeImage = 3;
    video::FrameWriter::Write(reinterpret_cast<const uint8_t*>(&hs), 40, small, 3, wire);
    video::FrameWriter::Write(reinterpret_cast<const uint8_t*>(&h), 40, stream.data(),
                              uint32_t(stream.size()), wire);
    video::FrameWriter::Write(reinterpret_cast<const uint8_t*>(&hs), 40, small, 3, wire);
    video::FrameParser parser;
    CheckingSink sink;
    Feed(parser, wire.bytes, steps, step_count, sink);
    if (sink.frames != 3 || sink.lost != 0 || sink.datas[1] != stream) __builtin_trap();
  }
  return 0;
}
