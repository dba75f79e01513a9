#pragma once
// The AVI file library's reading side over libavformat/libavcodec/libswscale: the first video
// stream of a file (AVI or any other container FFmpeg reads), its format and frame period,
// and each frame by position as a packed device-independent bitmap (header, then 24-bit BGR
// pixels, bottom-up), decompressed whatever the stream's codec.
//
// Thread: one thread at a time; the object belongs to its creator.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/core/dib_converter.h"
#include "video/bitmap_info_header.h"

struct AVFormatContext;
struct AVCodecContext;
struct AVFrame;
struct AVPacket;

namespace video {

class FilmReader {
 public:
  // Opens `path` and its first video stream; nullptr when the file cannot be read or has no
  // video stream that can be decoded.
  static std::unique_ptr<FilmReader> Open(const std::string& path);
  ~FilmReader();
  FilmReader(const FilmReader&) = delete;
  FilmReader& operator=(const FilmReader&) = delete;

  // The stream's format (AVIStreamReadFormat): size, bit depth and code as stored.
  const BitmapInfoHeader& StreamFormat() const { return stream_format_; }
  // AVIStreamInfo: a frame lasts scale / rate seconds.
  uint32_t Scale() const { return scale_; }
  uint32_t Rate() const { return rate_; }
  // scale / rate x 1000 in double precision, cut toward zero (15 frames a second: 66).
  int FramePeriodMs() const;
  int64_t Start() const { return 0; }

  // AVIStreamGetFrame: frame `position` (0 = the stream's start) as a packed bitmap, or
  // nullptr past the end. The block is valid until the next call or the reader's end.
  const BitmapInfoHeader* GetFrame(int64_t position);

 private:
  FilmReader() = default;
  bool Rewind();
  bool DecodeNext();  // one more frame into the packed bitmap; false at the end

  AVFormatContext* format_ = nullptr;
  AVCodecContext* codec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVPacket* packet_ = nullptr;
  DibConverter converter_;
  int stream_index_ = -1;
  BitmapInfoHeader stream_format_;
  uint32_t scale_ = 1;
  uint32_t rate_ = 25;
  bool input_done_ = false;  // end of file reached, decoder drained
  bool at_end_ = false;
  int64_t next_position_ = 0;    // position of the next frame the decoder gives
  std::vector<uint8_t> packed_;  // header + pixels of frame next_position_ - 1
};

}  // namespace video
