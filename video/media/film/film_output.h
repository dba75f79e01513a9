#pragma once
// The libavformat side both film writers share: a file of one video stream whose every frame
// lasts scale / rate seconds. The writers decide the codec parameters and when the header is
// written; this owns the context, the stream's common parameters and the packet path.
//
// Thread: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "video/bitmap_info_header.h"

struct AVCodecParameters;
struct AVFormatContext;
struct AVPacket;

namespace video {

class FilmOutput {
 public:
  // A context for libavformat's `container` with one video stream of `format`'s size and depth
  // and the time base scale / rate; nullptr when libavformat refuses it. Nothing is opened.
  static std::unique_ptr<FilmOutput> Create(const char* container, const std::string& path,
                                            const BitmapInfoHeader* format, uint32_t scale,
                                            uint32_t rate);
  ~FilmOutput();  // frees what is left; Finish first for a complete file
  FilmOutput(const FilmOutput&) = delete;
  FilmOutput& operator=(const FilmOutput&) = delete;

  AVFormatContext* context() const { return format_; }
  AVCodecParameters* parameters() const;
  // Copies `size` bytes as the codec's extra data; false when out of memory.
  static bool SetExtraData(AVCodecParameters* par, const uint8_t* data, std::size_t size);

  // Opens the file for writing.
  bool OpenFile();
  bool WriteHeader();
  // Frame number `frame` (from 0, one frame period each) as one packet.
  bool WritePacket(const uint8_t* data, uint32_t size, int64_t frame, bool key_frame);
  // Writes the trailer when `trailer`, then closes the file; false when either failed.
  bool Finish(bool trailer);

 private:
  FilmOutput() = default;

  AVFormatContext* format_ = nullptr;
  AVPacket* packet_ = nullptr;
  uint32_t scale_ = 1;
  uint32_t rate_ = 25;
};

}  // namespace video
