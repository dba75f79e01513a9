#pragma once
// The writer for a film file: the file name's ending picks the container, ".mkv" and ".mp4"
// go to ContainerWriter, every other name to AviWriter.
//
// Thread: any.

#include <cstdint>
#include <memory>
#include <string>

#include "media/film/film_writer.h"
#include "video/bitmap_info_header.h"

namespace video {

// `format` points at the header block (header, then colour table or codec data). nullptr when
// the file cannot be made or its container cannot hold the format.
std::unique_ptr<FilmWriter> CreateFilmWriter(const std::string& path,
                                             const BitmapInfoHeader* format, uint32_t scale,
                                             uint32_t rate);

}  // namespace video
