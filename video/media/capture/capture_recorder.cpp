#include "media/capture/capture_recorder.h"

#include <algorithm>
#include <string_view>

#include "media/codec/frame_compressor.h"
#include "media/film/container_writer.h"
#include "media/film/film_writer_factory.h"

namespace video {

std::unique_ptr<CaptureRecorder> CaptureRecorder::Create(const std::string& path,
                                                         const BitmapInfoHeader& format,
                                                         const CaptureCompression& compression,
                                                         int period_ms) {
  auto r = std::unique_ptr<CaptureRecorder>(new CaptureRecorder());
  r->path_ = path;
  r->format_ = format;
  r->period_ms_ = period_ms > 0 ? period_ms : 40;
  CaptureCompression chosen = compression;
  const char* container = ContainerWriter::ContainerFor(path);
  if (chosen.fourcc == 0 && container && std::string_view(container) == "mp4")
    chosen = {MakeFourCC('H', '2', '6', '4'), 7500, std::max(1, 1000 / r->period_ms_)};
  if (chosen.fourcc != 0) {
    r->compressor_ = FrameCompressor::Open(chosen.fourcc, chosen.quality, chosen.key_frame_every);
    if (!r->compressor_) return nullptr;
  } else {
    r->writer_ = CreateFilmWriter(path, &r->format_, uint32_t(r->period_ms_), 1000);
    if (!r->writer_) return nullptr;
  }
  return r;
}

CaptureRecorder::~CaptureRecorder() = default;

bool CaptureRecorder::Write(const uint8_t* data, uint32_t size) {
  if (size != format_.biSizeImage) return false;
  if (!compressor_) return writer_->WriteFrame(data, format_.biSizeImage, true);
  if (compressor_->Compress(&format_, data) != kIcErrOk) return false;
  // The compressed format is known after the first frame: the file starts then.
  if (!writer_) {
    writer_ = CreateFilmWriter(path_, compressor_->format(), uint32_t(period_ms_), 1000);
    if (!writer_) return false;
  }
  return writer_->WriteFrame(compressor_->data(), compressor_->size(), compressor_->key_frame());
}

bool CaptureRecorder::Close() {
  return writer_ ? writer_->Close() : false;
}

}  // namespace video
