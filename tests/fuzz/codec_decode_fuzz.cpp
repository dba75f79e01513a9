// Compressed frames come from the network: the Codec control's DecodeFrame meets any header
// and any bytes. The input chooses the code, the size, the codec's own header data and the
// compressed bytes; one control takes every input, so format changes and failed set-ups
// follow each other as they would in a stream.
#include <cstdint>
#include <cstring>
#include <vector>

#include "com/control.h"
#include "com/control_base.h"
#include "media/codec/codec_ctrl.h"
#include "video/bitmap_info_header.h"
#include "video/codec.h"

namespace {

using video::MakeFourCC;

constexpr uint32_t kCodes[] = {MakeFourCC('M', 'J', 'P', 'G'), MakeFourCC('H', '2', '6', '4'),
                               MakeFourCC('m', 's', 'v', 'c'), MakeFourCC('c', 'v', 'i', 'd'),
                               MakeFourCC('H', 'F', 'Y', 'U'), MakeFourCC('F', 'F', 'V', '1'),
                               MakeFourCC('V', 'P', '8', '0'), MakeFourCC('F', 'M', 'P', '4'),
                               MakeFourCC('I', 'V', '3', '2'), 0};

video::_DCodec* Decoder() {
  static com::Ptr<video::_DCodec> codec = [] {
    auto unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CCodecCtrl>());
    unknown.As<com::IControl>()->InitNew();
    return unknown.As<video::_DCodec>();
  }();
  return codec.get();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 6) return 0;
  video::BitmapInfoHeader h;
  const size_t pick = data[0] % (sizeof kCodes / sizeof kCodes[0]);
  h.biCompression = kCodes[pick];
  size_t pos = 6;
  if (h.biCompression == 0 && size >= 10) {  // any code, uncompressed included
    std::memcpy(&h.biCompression, data + 6, 4);
    pos = 10;
  }
  h.biWidth = 1 + data[1] % 96;
  h.biHeight = int8_t(data[2]);
  h.biBitCount = uint16_t(data[3] & 0x3F);
  const size_t extra = std::min<size_t>(data[4] % 48, size - pos);
  h.biSize = uint32_t(sizeof h + extra);
  std::vector<uint8_t> header(h.biSize);
  std::memcpy(header.data() + sizeof h, data + pos, extra);
  pos += extra;
  std::vector<uint8_t> payload(data + pos, data + size);
  // Mostly honest sizes; sometimes a header that claims more bytes than the frame has.
  h.biSizeImage = uint32_t(payload.size()) + ((data[5] & 0x80) ? data[5] * 1000u : 0u);
  std::memcpy(header.data(), &h, sizeof h);
  if (h.biCompression == video::kBiRgb) {
    // An uncompressed frame must bring all its pixels.
    const uint64_t row = (uint64_t(h.biWidth) * h.biBitCount + 31) / 32 * 4;
    payload.resize(size_t(row * uint64_t(h.biHeight < 0 ? -h.biHeight : h.biHeight)));
  }
  try {
    Decoder()->DecodeFrame(reinterpret_cast<std::intptr_t>(header.data()),
                           reinterpret_cast<std::intptr_t>(payload.data()),
                           int32_t(payload.size()));
  } catch (const com::ComError&) {
    // Refused frames are expected.
  }
  return 0;
}
