#include "media/codec/frame_compressor.h"

#include <cstring>

#include "frame/frame_rules.h"
#include "media/codec/codec_manager.h"

namespace video {

std::unique_ptr<FrameCompressor> FrameCompressor::Open(uint32_t fourcc, int32_t quality,
                                                       int32_t key_frame_every) {
  auto codec = CodecManager::Instance().Open(fourcc, CodecMode::kCompress);
  if (!codec) return nullptr;
  return std::make_unique<FrameCompressor>(std::move(codec), quality, key_frame_every);
}

FrameCompressor::FrameCompressor(std::unique_ptr<CodecInstance> codec, int32_t quality,
                                 int32_t key_frame_every)
    : codec_(std::move(codec)),
      info_(codec_->Info()),
      quality_(quality),
      key_frame_every_(key_frame_every < 1 ? 1 : key_frame_every) {}

FrameCompressor::~FrameCompressor() {
  End();
}

const BitmapInfoHeader* FrameCompressor::format() const {
  return format_.empty() ? nullptr : reinterpret_cast<const BitmapInfoHeader*>(format_.data());
}

uint32_t FrameCompressor::size() const {
  return format_.empty() ? 0 : format()->biSizeImage;
}

void FrameCompressor::End() {
  if (begun_) codec_->CompressEnd();
  begun_ = false;
}

int32_t FrameCompressor::SetUp(const BitmapInfoHeader* bmph) {
  End();
  format_.clear();
  if (int32_t rc = codec_->CompressQuery(bmph, nullptr); rc != kIcErrOk) return rc;
  const int32_t format_size = codec_->CompressGetFormatSize(bmph);
  if (format_size < int32_t(sizeof(BitmapInfoHeader)))
    return format_size < 0 ? format_size : kIcErrBadFormat;
  std::vector<uint8_t> format(size_t(format_size), 0);
  auto* out = reinterpret_cast<BitmapInfoHeader*>(format.data());
  if (int32_t rc = codec_->CompressGetFormat(bmph, out); rc != kIcErrOk) return rc;
  const int32_t max_size = codec_->CompressGetSize(bmph, out);
  if (max_size <= 0) return max_size < 0 ? max_size : kIcErrBadSize;
  if (int32_t rc = codec_->CompressBegin(bmph, out); rc != kIcErrOk) return rc;
  begun_ = true;
  format_ = std::move(format);
  output_.assign(size_t(max_size), 0);
  input_format_.assign(reinterpret_cast<const uint8_t*>(bmph),
                       reinterpret_cast<const uint8_t*>(bmph) + sizeof(BitmapInfoHeader));
  prev_data_.clear();
  frame_nr_ = 0;
  return kIcErrOk;
}

int32_t FrameCompressor::Compress(const BitmapInfoHeader* bmph, const void* data) {
  if (!bmph || !data) return kIcErrBadParam;
  const bool same = begun_ && input_format_.size() == sizeof(BitmapInfoHeader) &&
                    std::memcmp(input_format_.data(), bmph, sizeof(BitmapInfoHeader)) == 0;
  if (!same) {
    if (int32_t rc = SetUp(bmph); rc != kIcErrOk) return rc;
  } else {
    frame_nr_ = (frame_nr_ + 1) % key_frame_every_;
  }
  const bool needs_prev = (info_.flags & kVidcfTemporal) && !(info_.flags & kVidcfFastTemporalC);
  CompressCall call;
  call.flags = frame_nr_ == 0 ? kIcCompressKeyFrame : 0;
  call.output = reinterpret_cast<BitmapInfoHeader*>(format_.data());
  call.output_data = output_.data();
  call.output_capacity = uint32_t(output_.size());
  call.input = bmph;
  call.input_data = data;
  uint32_t out_flags = 0;
  call.out_flags = &out_flags;
  call.frame_num = frame_nr_;
  call.frame_size = 0;
  call.quality = (info_.flags & kVidcfQuality) ? quality_ : 0;
  if (needs_prev && frame_nr_ != 0 && !prev_data_.empty()) {
    call.prev = reinterpret_cast<const BitmapInfoHeader*>(prev_format_.data());
    call.prev_data = prev_data_.data();
  }
  const int32_t rc = codec_->Compress(call);
  if (rc != kIcErrOk) {
    prev_data_.clear();
    return rc;
  }
  key_frame_ = (out_flags & kAviIfKeyFrame) != 0;
  if (needs_prev && key_frame_every_ > 1) {
    const uint32_t bytes = FrameDataSize(*bmph);
    prev_data_.assign(static_cast<const uint8_t*>(data), static_cast<const uint8_t*>(data) + bytes);
    prev_format_.assign(reinterpret_cast<const uint8_t*>(bmph),
                        reinterpret_cast<const uint8_t*>(bmph) + BitmapHeaderSize(*bmph));
  }
  return kIcErrOk;
}

}  // namespace video
