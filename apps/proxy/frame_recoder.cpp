#include "proxy/frame_recoder.h"

#include <algorithm>
#include <cstring>

#include "com/control_error.h"
#include "video/bitmap_info_header.h"

namespace proxy {

namespace {

constexpr uint32_t kMjpg = video::MakeFourCC('M', 'J', 'P', 'G');

}  // namespace

std::span<const uint8_t> JpegOf(const uint8_t* data, size_t size) {
  while (size > 0 && data[size - 1] == 0) --size;
  if (size < 4 || data[0] != 0xFF || data[1] != 0xD8 || data[size - 2] != 0xFF ||
      data[size - 1] != 0xD9)
    return {};
  return {data, size};
}

FrameRecoder::FrameRecoder(CodecFactory make_codec, const char* fourcc, int16_t quality,
                           int16_t key_frame)
    : make_codec_(std::move(make_codec)),
      fourcc_(video::MakeFourCC(fourcc[0], fourcc[1], fourcc[2], fourcc[3])),
      quality_(quality),
      key_frame_(key_frame) {
  decoded_sink_.owner = this;
  encoded_sink_.owner = this;
}

FrameRecoder::~FrameRecoder() {
  connections_.clear();
}

bool FrameRecoder::MakeCodecs() {
  if (encoder_) return true;
  if (codecs_failed_ || !make_codec_) return false;
  try {
    decoder_ = make_codec_();
    encoder_ = make_codec_();
    const char code[5] = {char(fourcc_), char(fourcc_ >> 8), char(fourcc_ >> 16),
                          char(fourcc_ >> 24), 0};
    encoder_->SetCodec(code);
    encoder_->SetKeyFrame(key_frame_);
    encoder_->SetQuality(quality_);
    connections_.push_back(host::Connect(decoder_, &decoded_sink_));
    connections_.push_back(host::Connect(encoder_, &encoded_sink_));
  } catch (const std::exception&) {
    // no Codec control or no such compressor: only frames already in the codec go out
    connections_.clear();
    decoder_ = nullptr;
    encoder_ = nullptr;
    codecs_failed_ = true;
    return false;
  }
  return true;
}

std::span<const uint8_t> FrameRecoder::Convert(std::intptr_t bmph, std::intptr_t data, int32_t size,
                                               bool wanted) {
  picture_.clear();
  if (!bmph || !data || size <= 0) return {};
  const auto& header = *reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
  if (header.biCompression == fourcc_) {
    if (!wanted) return {};
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    return fourcc_ == kMjpg ? JpegOf(bytes, size_t(size)) : std::span(bytes, size_t(size));
  }
  if (!MakeCodecs()) return {};
  encode_ = wanted;
  try {
    if (header.biCompression == video::kBiRgb || header.biCompression == video::kBiBitfields) {
      Encode(bmph, data, size);
    } else {
      decoder_->DecodeFrame(bmph, data, size);  // raises OnFrame, and so Encode, when it can
    }
  } catch (const com::ComError&) {
    // a frame the decoder cannot read (damaged, before a key frame): no picture this time
    picture_.clear();
  }
  encode_ = false;
  return picture_;
}

void FrameRecoder::Encode(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  if (!encode_) return;
  encoder_->EncodeFrame(bmph, data, size);
}

void FrameRecoder::Keep(const uint8_t* data, int32_t size) {
  const size_t n = size_t(std::max(size, 0));
  const std::span<const uint8_t> out = fourcc_ == kMjpg ? JpegOf(data, n) : std::span(data, n);
  picture_.assign(out.begin(), out.end());
}

}  // namespace proxy
