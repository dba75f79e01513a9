// The stamp reader, fed with frames as any sender may put them on the wire: a hostile header
// with whatever bytes follow, and a plausible header over random pixels.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "video/frame_stamp.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  video::BitmapInfoHeader h;
  if (size >= sizeof h) {
    std::memcpy(&h, data, sizeof h);
    const uint8_t* rest = data + sizeof h;
    const auto rest_size = uint32_t(size - sizeof h);
    (void)video::ReadStamp(h, rest, rest_size);
  }
  if (size == 0) return 0;
  // A header the reader accepts, over pixels made of the input repeated.
  video::BitmapInfoHeader p;
  p.biWidth = video::kStampWidth + data[0] % 64;
  p.biBitCount = (data[0] & 0x40) ? 32 : 24;
  p.biHeight = (video::kStampHeight + data[size - 1] % 16) * ((data[0] & 0x80) ? -1 : 1);
  const size_t stride = (size_t(p.biWidth) * p.biBitCount + 31) / 32 * 4;
  std::vector<uint8_t> pixels(stride * size_t(std::abs(p.biHeight)));
  for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = data[i % size];
  const auto stamp = video::ReadStamp(p, pixels.data(), uint32_t(pixels.size()));
  // Whatever was read must write back to a stamp that reads the same.
  if (stamp) {
    if (!video::WriteStamp(p, pixels.data(), uint32_t(pixels.size()), *stamp)) std::abort();
    const auto again = video::ReadStamp(p, pixels.data(), uint32_t(pixels.size()));
    if (!again || !(*again == *stamp)) std::abort();
  }
  return 0;
}
