#pragma once
// An installable codec driver: offers codecs by four-character code and opens them. The codec
// manager asks its drivers in turn; a driver answers only for the codes it knows.
//
// Thread: any thread; a driver keeps no per-call state outside the instances it opens.

#include <memory>
#include <vector>

#include "media/codec/codec_instance.h"

namespace video {

class CodecDriver {
 public:
  virtual ~CodecDriver() = default;

  // Every codec this driver offers, one entry per handler code.
  virtual std::vector<CodecInfo> Codecs() = 0;
  // Opens the codec whose code equals `fourcc` without regard to case; null when this
  // driver has none for that mode.
  virtual std::unique_ptr<CodecInstance> Open(uint32_t fourcc, CodecMode mode) = 0;
  // A decompressor for `input` whatever its code; null when the driver decodes none.
  virtual std::unique_ptr<CodecInstance> LocateDecompressor(const BitmapInfoHeader* input) = 0;
};

}  // namespace video
