#pragma once
// The Codec control: compresses frames with the compressor chosen by code (Codec) or in the
// "Select Codec" dialog, decompresses frames with whichever installed decompressor takes
// their format, and raises each result as OnFrame. Without a codec frames pass through.
// Encoding and decoding share the codec handle, the buffers and the format cache, so one
// instance serves one direction at a time.
//
// Thread: the thread that created the control.

#include <memory>
#include <string>
#include <vector>

#include "frame/video_control.h"
#include "media/codec/codec_instance.h"
#include "media/codec/select_codec_dialog.h"
#include "media/codec/zeroed_buffer.h"
#include "video/codec.h"
#include "video/video_lib.h"

namespace video {

class CCodecCtrl : public VideoControl<CCodecCtrl, _DCodec, _DCodecEvents> {
 public:
  static constexpr bool kVisible = false;
  static constexpr int kToolboxBitmap = kBitmapCodec;
  // Capacity of the previous-frame buffer when a codec is chosen.
  static constexpr uint32_t kPrevFrameCapacity = 20000;

  // The properties a reset gives their defaults; none is saved. Codec and LastError keep
  // their values over a reset.
  struct Props {
    int16_t quality = 7500;
    int16_t frame_nr = 0;
    int32_t max_size = 0;
    int16_t key_frame = 1;
  };

  static const com::MemberTable<CCodecCtrl>& Members();
  static const com::EventTable<_DCodecEvents>& EventsTable();

  CCodecCtrl();
  ~CCodecCtrl() override;

  void ResetDefaults();

  int16_t Quality() override { return props_.quality; }
  void SetQuality(int16_t value) override { props_.quality = value; }
  int16_t FrameNr() override { return props_.frame_nr; }
  int32_t LastError() override { return last_error_; }
  int32_t MaxSize() override { return props_.max_size; }
  std::string Codec() override { return codec_; }
  void SetCodec(const std::string& value) override;
  int16_t KeyFrame() override { return props_.key_frame; }
  void SetKeyFrame(int16_t value) override;
  void EncodeFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override;
  void DecodeFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override;
  void SelectCodec() override;
  void NoCodec() override;

 private:
  enum class Mode { kNone, kCompressing, kDecompressing };
  struct FormatCache {
    uint32_t compression = 0;
    int32_t width = 0;
    int32_t height = 0;
    uint16_t bit_count = 0;
    bool operator==(const FormatCache&) const = default;
  };
  static FormatCache CacheOf(const BitmapInfoHeader& h) {
    return {h.biCompression, h.biWidth, h.biHeight, h.biBitCount};
  }

  void EndRun();
  // What NoCodec does after clearing the text.
  void ReleaseCodec();
  void SetUpCompression(const BitmapInfoHeader* bmph);
  // Sets the compressor up for the frame's format when it changed, and begins compressing.
  void BeginCompression(const BitmapInfoHeader* bmph);
  // The compressor's call for this frame: key frame or not, with the previous frame when the
  // codec wants it.
  CompressCall CompressCallFor(const BitmapInfoHeader* bmph, std::intptr_t data);
  // Keeps the frame as the reference of the next one, for codecs that want it.
  void KeepAsPrevious(const BitmapInfoHeader* bmph, std::intptr_t data, int32_t size);
  // A decompressor set up for a format other than the stream's: it becomes the control's own
  // only when a frame of that format has decoded with it, so one frame that merely claims
  // another format costs that frame and no more; dropped, it leaves no memory behind.
  struct Decompression {
    std::unique_ptr<CodecInstance> handle;
    std::vector<uint8_t> format;
    ZeroedBuffer buffer;
    bool begun = false;
    Decompression() = default;
    Decompression(Decompression&&) = default;
    ~Decompression() {
      if (handle && begun) handle->DecompressEnd();
    }
  };
  Decompression SetUpDecompression(const BitmapInfoHeader* bmph);
  // Decodes a frame whose format is not the stream's and, when it decoded, takes its
  // decompressor on as the control's.
  void SwitchDecompression(const BitmapInfoHeader* bmph, std::intptr_t data, int32_t size);
  // One decompress step into `output`; raises 1204 when it fails.
  void Decompress(CodecInstance& handle, const BitmapInfoHeader* bmph, std::intptr_t data,
                  int32_t size, const BitmapInfoHeader* output, ZeroedBuffer& buffer);
  bool NeedsPreviousFrame() const;
  BitmapInfoHeader* output_format() {
    return reinterpret_cast<BitmapInfoHeader*>(output_format_.data());
  }

  friend struct com::PropsAccess;
  Props props_;
  int32_t last_error_ = 0;
  std::string codec_;

  std::unique_ptr<CodecInstance> handle_;
  bool handle_decompresses_ = false;
  CompressorChoice choice_;
  CodecInfo info_;
  std::vector<uint8_t> output_format_;
  ZeroedBuffer output_buffer_;
  std::vector<uint8_t> prev_header_;  // empty: none
  std::vector<uint8_t> prev_data_;    // size() is the buffer's capacity; empty: no buffer
  FormatCache cache_;
  // The size of the last Resize: a frame that announced a size and then failed to decode is
  // followed by a Resize back to the stream's own.
  int32_t announced_width_ = 0;
  int32_t announced_height_ = 0;
  bool format_changed_ = false;
  Mode mode_ = Mode::kNone;
};

}  // namespace video
