#pragma once
// One film file being written by the capture window (AVI, or MKV/MP4 by its name): frames go
// in uncompressed or through the chosen compressor. MP4 holds no uncompressed video: without a
// chosen compression such a film is H.264 with a key frame every second.
//
// Thread: one thread at a time (the capture thread for a sequence, the owner for a single
// frame).

#include <cstdint>
#include <memory>
#include <string>

#include "media/capture/capture_compression.h"
#include "video/bitmap_info_header.h"

namespace video {

class FilmWriter;
class FrameCompressor;

class CaptureRecorder {
 public:
  // A film at `path` of frames in `format`, one every `period_ms` (40 when not known); nullptr
  // when the compressor or the file cannot be made.
  static std::unique_ptr<CaptureRecorder> Create(const std::string& path,
                                                 const BitmapInfoHeader& format,
                                                 const CaptureCompression& compression,
                                                 int period_ms);
  ~CaptureRecorder();
  CaptureRecorder(const CaptureRecorder&) = delete;
  CaptureRecorder& operator=(const CaptureRecorder&) = delete;

  // False for a frame of another size than the film's (the format changed meanwhile).
  bool Write(const uint8_t* data, uint32_t size);
  bool Close();

 private:
  CaptureRecorder() = default;

  std::string path_;
  BitmapInfoHeader format_;
  int period_ms_ = 40;
  std::unique_ptr<FrameCompressor> compressor_;
  std::unique_ptr<FilmWriter> writer_;
};

}  // namespace video
