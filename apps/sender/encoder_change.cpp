#include "sender/encoder_change.h"

#include <algorithm>
#include <cstring>
#include <exception>

#include "video/bitmap_info_header.h"

namespace sender {

EncoderSettings EncoderChange::Current() {
  return {encoder_->Codec(), encoder_->Quality(), encoder_->KeyFrame()};
}

void EncoderChange::Set(video::_DCodec& codec, const EncoderSettings& s) {
  if (s.codec.empty()) {
    codec.NoCodec();
  } else {
    codec.SetCodec(s.codec);  // resets the key-frame interval, so it comes after
  }
  if (s.quality) codec.SetQuality(*s.quality);
  if (s.key_frame) codec.SetKeyFrame(*s.key_frame);
}

void EncoderChange::Restore(const EncoderSettings& s) {
  try {
    Set(*encoder_, s);
  } catch (const std::exception&) {
    // What ran before opened then; if it does not now, the encoder is as the control left it.
  }
}

base::Result<void> EncoderChange::Try(const EncoderSettings& wanted) {
  if (!probe_ || wanted.codec.empty()) return {};
  base::Result<void> opened;
  try {
    Set(*probe_, wanted);
    if (!header_.empty()) {
      // A frame of the captured format; its content does not matter to whether it opens.
      std::vector<uint8_t> data(static_cast<std::size_t>(std::max(frame_size_, 1)));
      probe_->EncodeFrame(reinterpret_cast<std::intptr_t>(header_.data()),
                          reinterpret_cast<std::intptr_t>(data.data()), frame_size_);
    }
  } catch (const std::exception& e) {
    opened = base::Fail(e.what());
  }
  try {
    probe_->NoCodec();  // the spare control holds no compressor between changes
  } catch (const std::exception&) {
    // Only the spare control keeps its compressor; the next try sets it anew, and what counts
    // here is whether `wanted` opened.
  }
  return opened;
}

base::Result<void> EncoderChange::Apply(const EncoderSettings& wanted) {
  const EncoderSettings before = Current();
  if (base::Result<void> tried = Try(wanted); !tried) return tried;
  try {
    Set(*encoder_, wanted);
  } catch (const std::exception& e) {
    Restore(before);
    return base::Fail(e.what());
  }
  if (!(Current() == before)) fallback_ = before;
  return {};
}

base::Result<void> EncoderChange::Check(const EncoderSettings& before) {
  const EncoderSettings now = Current();
  if (now == before) return {};
  if (base::Result<void> tried = Try(now); !tried) {
    Restore(before);
    return tried;
  }
  fallback_ = before;
  return {};
}

bool EncoderChange::CanEncode(const std::string& fourcc) {
  if (!probe_) return true;
  try {
    probe_->SetCodec(fourcc);
    probe_->NoCodec();
    return true;
  } catch (const std::exception&) {
    return false;
  }
}

void EncoderChange::SawFrame(std::intptr_t bmph, int32_t size) {
  const auto* h = reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
  if (!h) return;
  // Room for a full colour table, so a codec that reads one never reads past the copy.
  const std::size_t table = 4 * std::min<std::size_t>(h->biClrUsed, 256);
  if (header_.empty()) header_.assign(sizeof(video::BitmapInfoHeader) + 4 * 256, 0);
  std::memcpy(header_.data(), h, sizeof(video::BitmapInfoHeader) + table);
  frame_size_ = size;
}

bool EncoderChange::EncodeFailed() {
  if (!fallback_) return false;
  const EncoderSettings before = *fallback_;
  fallback_.reset();
  Restore(before);
  return true;
}

}  // namespace sender
