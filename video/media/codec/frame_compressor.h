#pragma once
// Compresses a sequence of frames with one compressor, for writers that need whole frames
// rather than the step-by-step codec protocol (sequence capture into AVI files). Sets up on
// the first frame and whenever the frame format changes; every `key_frame_every`-th frame
// after a set-up is a key frame. Temporal codecs that want the previous frame get it.
//
//   auto c = video::FrameCompressor::Open(video::MakeFourCC('M','J','P','G'), 7500, 15);
//   if (c && c->Compress(bmph, data) == video::kIcErrOk)
//     write(c->format(), c->format_size(), c->data(), c->size(), c->key_frame());
//
// Thread: one thread at a time.

#include <memory>
#include <vector>

#include "media/codec/codec_instance.h"

namespace video {

class FrameCompressor {
 public:
  // Null when no compressor with that code is installed.
  static std::unique_ptr<FrameCompressor> Open(uint32_t fourcc, int32_t quality,
                                               int32_t key_frame_every);
  FrameCompressor(std::unique_ptr<CodecInstance> codec, int32_t quality, int32_t key_frame_every);
  ~FrameCompressor();

  // 0 on success, else the codec's error (kIcErr...). The output stays valid until the next call.
  int32_t Compress(const BitmapInfoHeader* bmph, const void* data);

  // The compressed format (with codec data after the header), as an AVI stream format.
  const BitmapInfoHeader* format() const;
  uint32_t format_size() const { return uint32_t(format_.size()); }
  const uint8_t* data() const { return output_.data(); }
  uint32_t size() const;
  bool key_frame() const { return key_frame_; }
  CodecInfo info() const { return info_; }

  void SetQuality(int32_t quality) { quality_ = quality; }

 private:
  int32_t SetUp(const BitmapInfoHeader* bmph);
  void End();

  std::unique_ptr<CodecInstance> codec_;
  CodecInfo info_;
  int32_t quality_;
  int32_t key_frame_every_;
  std::vector<uint8_t> format_;  // output format block
  std::vector<uint8_t> output_;  // output buffer
  std::vector<uint8_t> input_format_;
  std::vector<uint8_t> prev_format_;
  std::vector<uint8_t> prev_data_;
  int32_t frame_nr_ = 0;
  bool begun_ = false;
  bool key_frame_ = false;
};

}  // namespace video
