#include "media/codec/frame_decompressor.h"

#include <algorithm>
#include <cstring>

#include "frame/frame_rules.h"
#include "media/codec/codec_manager.h"

namespace video {

namespace {

// The header block of a frame with its per-frame byte count cleared: what stays the same
// from frame to frame of one stream.
std::vector<uint8_t> FormatKey(const BitmapInfoHeader* bmph) {
  const auto* begin = reinterpret_cast<const uint8_t*>(bmph);
  std::vector<uint8_t> key(begin, begin + BitmapHeaderSize(*bmph));
  reinterpret_cast<BitmapInfoHeader*>(key.data())->biSizeImage = 0;
  return key;
}

}  // namespace

FrameDecompressor::FrameDecompressor() = default;

FrameDecompressor::~FrameDecompressor() {
  End();
}

void FrameDecompressor::End() {
  if (codec_ && begun_) codec_->DecompressEnd();
  begun_ = false;
}

void FrameDecompressor::Release() {
  End();
  codec_.reset();
  output_.Reset();
}

bool FrameDecompressor::SameFormat(const BitmapInfoHeader* bmph) const {
  return bmph && FormatKey(bmph) == input_format_;
}

bool FrameDecompressor::SetUp(const BitmapInfoHeader* bmph) {
  Release();
  decoded_ = false;
  input_format_ = FormatKey(bmph);
  codec_ = CodecManager::Instance().LocateDecompressor(bmph);
  if (!codec_) return false;
  const int32_t format_size = codec_->DecompressGetFormatSize(bmph);
  if (format_size >= int32_t(sizeof(BitmapInfoHeader))) {
    output_format_.assign(size_t(format_size), 0);
    auto* out = reinterpret_cast<BitmapInfoHeader*>(output_format_.data());
    if (codec_->DecompressGetFormat(bmph, out) == kIcErrOk &&
        codec_->DecompressBegin(bmph, out) == kIcErrOk) {
      begun_ = true;
      if (output_.Assign(FrameDataSize(*out))) return true;
    }
  }
  Release();
  return false;
}

const BitmapInfoHeader* FrameDecompressor::Decompress(const BitmapInfoHeader* bmph,
                                                      const void* data, uint32_t size) {
  if (!bmph || !data || bmph->biSize < sizeof(BitmapInfoHeader) || bmph->biCompression == kBiRgb)
    return nullptr;
  if (!(codec_ && SameFormat(bmph)) && !SetUp(bmph)) return nullptr;
  // The decompressor reads biSizeImage bytes: never more than the caller has.
  const auto* begin = reinterpret_cast<const uint8_t*>(bmph);
  input_.assign(begin, begin + BitmapHeaderSize(*bmph));
  auto* input = reinterpret_cast<BitmapInfoHeader*>(input_.data());
  input->biSizeImage = std::min(bmph->biSizeImage ? bmph->biSizeImage : size, size);
  DecompressCall call;
  call.input = input;
  call.input_data = data;
  call.output = reinterpret_cast<const BitmapInfoHeader*>(output_format_.data());
  call.output_data = output_.data();
  call.output_capacity = uint32_t(output_.size());
  if (codec_->Decompress(call) != kIcErrOk) {
    // Its header may have claimed any picture size: a format that never decoded keeps nothing.
    if (!decoded_) Release();
    return nullptr;
  }
  decoded_ = true;
  return call.output;
}

}  // namespace video
