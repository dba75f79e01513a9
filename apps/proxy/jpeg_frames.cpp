#include "proxy/jpeg_frames.h"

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

JpegFrames::JpegFrames(CodecFactory make_codec) : make_codec_(std::move(make_codec)) {
  decoded_sink_.owner = this;
  encoded_sink_.owner = this;
}

JpegFrames::~JpegFrames() {
  connections_.clear();
}

bool JpegFrames::MakeCodecs() {
  if (encoder_) return true;
  if (codecs_failed_ || !make_codec_) return false;
  try {
    decoder_ = make_codec_();
    encoder_ = make_codec_();
    encoder_->SetCodec("MJPG");
    encoder_->SetKeyFrame(1);
    encoder_->SetQuality(kQuality);
    connections_.push_back(host::Connect(decoder_, &decoded_sink_));
    connections_.push_back(host::Connect(encoder_, &encoded_sink_));
  } catch (const std::exception&) {
    // no Codec control or no MJPG compressor: only MJPG streams can be shown
    connections_.clear();
    decoder_ = nullptr;
    encoder_ = nullptr;
    codecs_failed_ = true;
    return false;
  }
  return true;
}

std::span<const uint8_t> JpegFrames::Convert(std::intptr_t bmph, std::intptr_t data, int32_t size,
                                             bool wanted) {
  picture_.clear();
  if (!bmph || !data || size <= 0) return {};
  const auto& header = *reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
  if (header.biCompression == kMjpg)
    return wanted ? JpegOf(reinterpret_cast<const uint8_t*>(data), size_t(size))
                  : std::span<const uint8_t>{};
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

void JpegFrames::Encode(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  if (!encode_) return;
  encoder_->EncodeFrame(bmph, data, size);
}

void JpegFrames::Keep(const uint8_t* data, int32_t size) {
  const std::span<const uint8_t> jpeg = JpegOf(data, size_t(std::max(size, 0)));
  picture_.assign(jpeg.begin(), jpeg.end());
}

}  // namespace proxy
