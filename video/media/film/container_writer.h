#pragma once
// A Matroska (.mkv) or MP4 (.mp4) film through libavformat: one video stream whose compressed
// frames are copied as they come, timed by the capture's frame period. Uncompressed frames go
// in as top-down raw video where the container takes it (Matroska; MP4 does not).
//
// Thread: one thread at a time.

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "media/film/film_output.h"
#include "media/film/film_writer.h"
#include "video/bitmap_info_header.h"

namespace video {

class ContainerWriter : public FilmWriter {
 public:
  // libavformat's name of the container for a file name ending in ".mkv" or ".mp4" (any
  // case), or nullptr for any other name.
  static const char* ContainerFor(const std::string& path);
  // As CreateFilmWriter; also nullptr for a name ContainerFor does not know.
  static std::unique_ptr<ContainerWriter> Create(const std::string& path,
                                                 const BitmapInfoHeader* format, uint32_t scale,
                                                 uint32_t rate);
  ~ContainerWriter() override;  // closes the file as Close does
  ContainerWriter(const ContainerWriter&) = delete;
  ContainerWriter& operator=(const ContainerWriter&) = delete;

  bool WriteFrame(const void* data, uint32_t size, bool key_frame) override;
  bool Close() override;
  int64_t frames() const override { return frames_; }

 private:
  ContainerWriter() = default;
  // Writes the file's header. A stream that carries its parameter sets in the frames (H.264
  // from an encoder without global headers) gets them from the first frame as extra data,
  // which both containers need up front.
  bool Start(const uint8_t* first, uint32_t size);

  std::unique_ptr<FilmOutput> out_;
  bool started_ = false;  // header written
  bool open_ = false;
  bool raw_ = false;  // uncompressed DIB rows, turned top-down
  uint32_t row_bytes_ = 0;
  int rows_ = 0;
  std::vector<uint8_t> flipped_;
  int64_t frames_ = 0;
};

}  // namespace video
