#pragma once
// A film file being written: one video stream of frames in the given format, each lasting
// scale / rate seconds. CreateFilmWriter (film_writer_factory.h) makes one for a file name.
//
// Thread: one thread at a time.

#include <cstdint>

namespace video {

class FilmWriter {
 public:
  virtual ~FilmWriter() = default;

  virtual bool WriteFrame(const void* data, uint32_t size, bool key_frame) = 0;
  // Finishes and closes the file; false when that failed. Idempotent.
  virtual bool Close() = 0;
  virtual int64_t frames() const = 0;
};

}  // namespace video
