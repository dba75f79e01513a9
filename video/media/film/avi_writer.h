#pragma once
// The AVI file library's writing side over libavformat: an AVI file with one video stream of
// frames in the given format. Uncompressed frames are stored as classic bottom-up DIB rows
// (stream code 0); compressed frames under their codec's four-character code, with the bytes
// that follow the 40-byte header as the codec's extra data.
//
// Thread: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>

#include "media/film/film_output.h"
#include "media/film/film_writer.h"
#include "video/bitmap_info_header.h"

namespace video {

class AviWriter : public FilmWriter {
 public:
  // `format` points at the header block (header, then colour table or codec data, biSize +
  // 4 x biClrUsed bytes). Each frame lasts scale / rate seconds. nullptr when the file cannot
  // be made or FFmpeg knows no codec for the code.
  static std::unique_ptr<AviWriter> Create(const std::string& path, const BitmapInfoHeader* format,
                                           uint32_t scale, uint32_t rate);
  ~AviWriter() override;  // closes the file as Close does
  AviWriter(const AviWriter&) = delete;
  AviWriter& operator=(const AviWriter&) = delete;

  bool WriteFrame(const void* data, uint32_t size, bool key_frame) override;
  // Writes the index and closes the file; false when that failed. Idempotent.
  bool Close() override;
  int64_t frames() const override { return frames_; }

 private:
  AviWriter() = default;

  std::unique_ptr<FilmOutput> out_;
  bool open_ = false;
  int64_t frames_ = 0;
};

}  // namespace video
