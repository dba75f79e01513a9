#include "media/film/film_writer_factory.h"

#include "media/film/avi_writer.h"
#include "media/film/container_writer.h"

namespace video {

std::unique_ptr<FilmWriter> CreateFilmWriter(const std::string& path,
                                             const BitmapInfoHeader* format, uint32_t scale,
                                             uint32_t rate) {
  if (ContainerWriter::ContainerFor(path))
    return ContainerWriter::Create(path, format, scale, rate);
  return AviWriter::Create(path, format, scale, rate);
}

}  // namespace video
