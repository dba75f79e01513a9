#pragma once
// Decompresses the frames of one stream with the decompressor the codec manager finds for
// them, for code that needs pictures rather than the step-by-step codec protocol (drawing a
// compressed DIB, a camera's MJPG or YUYV frames). Sets up on the first frame and whenever
// the format changes; between those the decompressor stays open, so temporal codecs (H264)
// decode their difference frames. A format none of whose frames has decoded yet keeps no
// decompressor and no picture buffer after a failure.
//
//   video::FrameDecompressor d;
//   if (const video::BitmapInfoHeader* out = d.Decompress(bmph, data, size))
//     draw(out, d.data());  // 24-bit bottom-up RGB of the input's size
//
// Thread: one thread at a time.

#include <cstdint>
#include <memory>
#include <vector>

#include "media/codec/codec_instance.h"
#include "media/codec/zeroed_buffer.h"

namespace video {

class FrameDecompressor {
 public:
  FrameDecompressor();
  ~FrameDecompressor();
  FrameDecompressor(const FrameDecompressor&) = delete;
  FrameDecompressor& operator=(const FrameDecompressor&) = delete;

  // The picture of the `size` compressed bytes at `data` (at most biSizeImage of them are
  // read), or null when no decompressor takes the format or the frame does not decode. The
  // output stays valid until the next call.
  const BitmapInfoHeader* Decompress(const BitmapInfoHeader* bmph, const void* data, uint32_t size);
  const uint8_t* data() const { return output_.data(); }

  // True when `bmph` is the format of the stream this decompressor serves (biSizeImage aside),
  // whether or not its frames decode.
  bool SameFormat(const BitmapInfoHeader* bmph) const;

 private:
  bool SetUp(const BitmapInfoHeader* bmph);
  void End();
  void Release();

  std::unique_ptr<CodecInstance> codec_;
  std::vector<uint8_t> input_format_;  // header block of the stream, biSizeImage 0; kept
                                       // when a failure released the decompressor
  std::vector<uint8_t> output_format_;
  ZeroedBuffer output_;
  std::vector<uint8_t> input_;  // header with this frame's byte count
  bool begun_ = false;
  bool decoded_ = false;  // a frame of this format decoded
};

}  // namespace video
