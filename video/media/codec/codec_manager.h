#pragma once
// The codec manager: the installed video codecs, keyed by four-character code. Codes compare
// without regard to case ("mjpg" opens MJPG, four_cc.h), as installable codecs do.
//
// API in short:
//   auto& manager = video::CodecManager::Instance();
//   for (const video::CodecInfo& c : manager.Compressors())   // every installed compressor
//     use(c.fourcc, c.description);
//   std::unique_ptr<video::CodecInstance> enc =
//       manager.Open(video::MakeFourCC('M', 'J', 'P', 'G'), video::CodecMode::kCompress);
//   // enc: CompressQuery, CompressGetFormatSize, CompressGetFormat, CompressGetSize,
//   //      CompressBegin, Compress, CompressEnd (codec_instance.h); null when not installed.
//   std::unique_ptr<video::CodecInstance> dec = manager.LocateDecompressor(bmph);
//   // Whole sequences without the step-by-step protocol: FrameCompressor (frame_compressor.h).
//   // The compressor choice dialog: SelectCodecDialog::Choose (select_codec_dialog.h).
//
// The FFmpeg driver is installed when the manager is first used; tests install drivers of
// their own in front of it.
//
// Thread: any thread; the driver list is guarded. Each opened instance belongs to its caller.

#include <memory>
#include <mutex>
#include <optional>
#include <vector>

#include "media/codec/codec_driver.h"

namespace video {

class CodecManager {
 public:
  static CodecManager& Instance();

  // Drivers installed later are asked first.
  void Install(std::shared_ptr<CodecDriver> driver);
  void Remove(const CodecDriver* driver);

  // Every installed compressor, in driver order, each code once.
  std::vector<CodecInfo> Compressors();
  // Every installed decompressor, each code once.
  std::vector<CodecInfo> Decompressors();
  // The compressor or decompressor entry for `fourcc` (any case).
  std::optional<CodecInfo> Find(uint32_t fourcc, CodecMode mode);

  // ICOpen: the codec with that code in `mode`, or null.
  std::unique_ptr<CodecInstance> Open(uint32_t fourcc, CodecMode mode);
  // ICLocate for decompression: the first decompressor that accepts `input`, or null.
  std::unique_ptr<CodecInstance> LocateDecompressor(const BitmapInfoHeader* input);

 private:
  CodecManager();
  std::vector<std::shared_ptr<CodecDriver>> Drivers();

  std::mutex mutex_;
  std::vector<std::shared_ptr<CodecDriver>> drivers_;  // asked from the front
};

}  // namespace video
