#include "media/film/film_output.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace video {

std::unique_ptr<FilmOutput> FilmOutput::Create(const char* container, const std::string& path,
                                               const BitmapInfoHeader* format, uint32_t scale,
                                               uint32_t rate) {
  if (!format || scale == 0 || rate == 0 || scale > INT32_MAX || rate > INT32_MAX ||
      format->biWidth <= 0 || format->biHeight == 0)
    return nullptr;
  std::unique_ptr<FilmOutput> out(new FilmOutput());
  out->scale_ = scale;
  out->rate_ = rate;
  if (avformat_alloc_output_context2(&out->format_, nullptr, container, path.c_str()) < 0 ||
      !out->format_)
    return nullptr;
  AVStream* st = avformat_new_stream(out->format_, nullptr);
  if (!st) return nullptr;
  AVCodecParameters* par = st->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->width = format->biWidth;
  par->height = format->biHeight < 0 ? -format->biHeight : format->biHeight;
  par->bits_per_coded_sample = format->biBitCount;
  st->time_base = AVRational{int(scale), int(rate)};
  st->avg_frame_rate = AVRational{int(rate), int(scale)};
  out->packet_ = av_packet_alloc();
  if (!out->packet_) return nullptr;
  return out;
}

FilmOutput::~FilmOutput() {
  av_packet_free(&packet_);
  if (format_) {
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

AVCodecParameters* FilmOutput::parameters() const {
  return format_->streams[0]->codecpar;
}

bool FilmOutput::SetExtraData(AVCodecParameters* par, const uint8_t* data, std::size_t size) {
  par->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, data, size);
  par->extradata_size = int(size);
  return true;
}

bool FilmOutput::OpenFile() {
  return avio_open(&format_->pb, format_->url, AVIO_FLAG_WRITE) >= 0;
}

bool FilmOutput::WriteHeader() {
  return avformat_write_header(format_, nullptr) >= 0;
}

bool FilmOutput::WritePacket(const uint8_t* data, uint32_t size, int64_t frame, bool key_frame) {
  if (av_new_packet(packet_, int(size)) < 0) return false;
  std::memcpy(packet_->data, data, size);
  packet_->stream_index = 0;
  // Frame n starts at n frame periods, whatever time base the muxer has chosen meanwhile.
  packet_->pts = packet_->dts = frame;
  packet_->duration = 1;
  av_packet_rescale_ts(packet_, AVRational{int(scale_), int(rate_)},
                       format_->streams[0]->time_base);
  if (key_frame) packet_->flags |= AV_PKT_FLAG_KEY;
  const bool ok = av_interleaved_write_frame(format_, packet_) >= 0;
  av_packet_unref(packet_);
  return ok;
}

bool FilmOutput::Finish(bool trailer) {
  const bool ok = !trailer || av_write_trailer(format_) >= 0;
  return avio_closep(&format_->pb) >= 0 && ok;
}

}  // namespace video
