#include "media/film/avi_writer.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "frame/frame_rules.h"
#include "media/film/film_output.h"

namespace video {

std::unique_ptr<AviWriter> AviWriter::Create(const std::string& path,
                                             const BitmapInfoHeader* format, uint32_t scale,
                                             uint32_t rate) {
  std::unique_ptr<AviWriter> w(new AviWriter());
  w->out_ = FilmOutput::Create("avi", path, format, scale, rate);
  if (!w->out_) return nullptr;
  AVCodecParameters* par = w->out_->parameters();
  if (format->biCompression == kBiRgb) {
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->codec_tag = 0;
    // Our frames come bottom-up, the way DIB rows are stored: keep them so on disk.
    av_opt_set_int(w->out_->context()->priv_data, "flipped_raw_rgb", format->biHeight > 0, 0);
  } else {
    const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
    par->codec_id = av_codec_get_id(tags, format->biCompression);
    if (par->codec_id == AV_CODEC_ID_NONE) return nullptr;
    par->codec_tag = format->biCompression;
    if (format->biSize > sizeof(BitmapInfoHeader) &&
        !FilmOutput::SetExtraData(
            par, reinterpret_cast<const uint8_t*>(format) + sizeof(BitmapInfoHeader),
            format->biSize - sizeof(BitmapInfoHeader)))
      return nullptr;
  }
  if (!w->out_->OpenFile() || !w->out_->WriteHeader()) return nullptr;
  w->open_ = true;
  return w;
}

AviWriter::~AviWriter() {
  Close();
}

bool AviWriter::WriteFrame(const void* data, uint32_t size, bool key_frame) {
  if (!open_ || !data) return false;
  const bool ok = out_->WritePacket(static_cast<const uint8_t*>(data), size, frames_, key_frame);
  if (ok) ++frames_;
  return ok;
}

bool AviWriter::Close() {
  if (!open_) return true;
  open_ = false;
  return out_->Finish(true);
}

}  // namespace video
