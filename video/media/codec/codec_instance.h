#pragma once
// One open codec, the stand-in for a handle of the installable compression manager. A
// compressor or decompressor answers the compress and decompress steps with 0 on success
// or a negative codec error code (kIcErr...). Formats are bitmap headers as frames carry
// them; a compressed format may be longer than 40 bytes when the codec appends data of its
// own (biSize counts it).
//
// Thread: one thread at a time per instance (the thread of the control that opened it).

#include <cstdint>
#include <string>

#include "video/bitmap_info_header.h"

namespace video {

// Results of the codec steps.
inline constexpr int32_t kIcErrOk = 0;
inline constexpr int32_t kIcErrUnsupported = -1;
inline constexpr int32_t kIcErrBadFormat = -2;
inline constexpr int32_t kIcErrMemory = -3;
inline constexpr int32_t kIcErrInternal = -4;
inline constexpr int32_t kIcErrBadFlags = -5;
inline constexpr int32_t kIcErrBadParam = -6;
inline constexpr int32_t kIcErrBadSize = -7;
inline constexpr int32_t kIcErrBadHandle = -8;
inline constexpr int32_t kIcErrError = -100;

// Capability flags of CodecInfo::flags.
inline constexpr uint32_t kVidcfQuality = 0x0001;        // honours the quality argument
inline constexpr uint32_t kVidcfCrunch = 0x0002;         // squeezes frames to a requested size
inline constexpr uint32_t kVidcfTemporal = 0x0004;       // inter-frame compression
inline constexpr uint32_t kVidcfFastTemporalC = 0x0020;  // keeps its own reference frames

// CompressCall::flags and *out_flags.
inline constexpr uint32_t kIcCompressKeyFrame = 0x0001;
inline constexpr uint32_t kAviIfKeyFrame = 0x0010;

// The codec type of every video codec.
inline constexpr uint32_t kIcTypeVideo = MakeFourCC('v', 'i', 'd', 'c');

enum class CodecMode { kCompress, kDecompress };

struct CodecInfo {
  uint32_t fourcc = 0;      // handler code, as the driver spells it
  std::string name;         // short name ("MJPEG")
  std::string description;  // long name shown in the codec dialog
  uint32_t flags = 0;       // kVidcf...
  bool can_compress = false;
  bool can_decompress = false;
};

// One compress step. The compressor writes the compressed bytes to output_data (at most
// output_capacity bytes) and their count to output->biSizeImage.
struct CompressCall {
  uint32_t flags = 0;                  // kIcCompressKeyFrame forces a key frame
  BitmapInfoHeader* output = nullptr;  // the format from CompressGetFormat
  void* output_data = nullptr;
  uint32_t output_capacity = 0;
  const BitmapInfoHeader* input = nullptr;
  const void* input_data = nullptr;
  uint32_t* out_flags = nullptr;  // receives kAviIfKeyFrame for a key frame
  int32_t frame_num = 0;
  int32_t frame_size = 0;                  // requested byte count, 0: none
  int32_t quality = 0;                     // 0 to 10000, used with kVidcfQuality
  const BitmapInfoHeader* prev = nullptr;  // previous input frame for temporal codecs
  const void* prev_data = nullptr;         // that do not keep their own (no FastTemporalC)
};

struct DecompressCall {
  uint32_t flags = 0;
  const BitmapInfoHeader* input = nullptr;  // compressed byte count in biSizeImage
  const void* input_data = nullptr;
  const BitmapInfoHeader* output = nullptr;  // the format from DecompressGetFormat
  void* output_data = nullptr;
  uint32_t output_capacity = 0;
};

class CodecInstance {
 public:
  virtual ~CodecInstance() = default;

  virtual CodecInfo Info() = 0;

  // Compress steps. `output` may be null where noted.
  virtual int32_t CompressQuery(const BitmapInfoHeader* input, const BitmapInfoHeader* output) = 0;
  // The byte size of the output format for `input`; negative when unsupported.
  virtual int32_t CompressGetFormatSize(const BitmapInfoHeader* input) = 0;
  // Fills `output` (CompressGetFormatSize bytes, zeroed by the caller).
  virtual int32_t CompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) = 0;
  // The largest compressed frame; negative when unsupported.
  virtual int32_t CompressGetSize(const BitmapInfoHeader* input,
                                  const BitmapInfoHeader* output) = 0;
  virtual int32_t CompressBegin(const BitmapInfoHeader* input, const BitmapInfoHeader* output) = 0;
  virtual int32_t Compress(const CompressCall& call) = 0;
  virtual int32_t CompressEnd() = 0;

  // Decompress steps.
  virtual int32_t DecompressQuery(const BitmapInfoHeader* input,
                                  const BitmapInfoHeader* output) = 0;
  virtual int32_t DecompressGetFormatSize(const BitmapInfoHeader* input) = 0;
  // Fills `output` with the default output format: 24-bit bottom-up RGB of the input's size.
  virtual int32_t DecompressGetFormat(const BitmapInfoHeader* input, BitmapInfoHeader* output) = 0;
  virtual int32_t DecompressBegin(const BitmapInfoHeader* input,
                                  const BitmapInfoHeader* output) = 0;
  virtual int32_t Decompress(const DecompressCall& call) = 0;
  virtual int32_t DecompressEnd() = 0;
};

}  // namespace video
