#pragma once
// A film file being written: one video stream of frames in the given format, each lasting
// scale / rate seconds. The file name's ending picks the container: ".mkv" and ".mp4" go to
// ContainerWriter, every other name to AviWriter, as before.
//
// Thread: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "video/bitmap_info_header.h"

namespace video {

class FilmWriter {
 public:
  // `format` points at the header block (header, then colour table or codec data). nullptr
  // when the file cannot be made or its container cannot hold the format.
  static std::unique_ptr<FilmWriter> Create(const std::string& path, const BitmapInfoHeader* format,
                                            uint32_t scale, uint32_t rate);
  virtual ~FilmWriter() = default;

  virtual bool WriteFrame(const void* data, uint32_t size, bool key_frame) = 0;
  // Finishes and closes the file; false when that failed. Idempotent.
  virtual bool Close() = 0;
  virtual int64_t frames() const = 0;
};

}  // namespace video
