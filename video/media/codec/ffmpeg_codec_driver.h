#pragma once
// The codec driver over FFmpeg's libavcodec. Codes map to codecs through libavformat's RIFF
// tag table (the codes AVI files use): the encoders of FfmpegEncoders() (ffmpeg_encoder_options.h)
// compress, and every libavcodec video decoder with a RIFF code decompresses.
//
// Thread: any thread.

#include "media/codec/codec_driver.h"

namespace video {

class FfmpegCodecDriver : public CodecDriver {
 public:
  FfmpegCodecDriver();

  std::vector<CodecInfo> Codecs() override;
  std::unique_ptr<CodecInstance> Open(uint32_t fourcc, CodecMode mode) override;
  std::unique_ptr<CodecInstance> LocateDecompressor(const BitmapInfoHeader* input) override;
};

}  // namespace video
