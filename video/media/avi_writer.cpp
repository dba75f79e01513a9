#include "media/avi_writer.h"

#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "frame/frame_rules.h"

namespace video {

std::unique_ptr<AviWriter> AviWriter::Create(const std::string& path,
                                             const BitmapInfoHeader* format, uint32_t scale,
                                             uint32_t rate) {
  if (!format || scale == 0 || rate == 0 || format->biWidth <= 0 || format->biHeight == 0)
    return nullptr;
  std::unique_ptr<AviWriter> w(new AviWriter());
  if (avformat_alloc_output_context2(&w->format_, nullptr, "avi", path.c_str()) < 0 || !w->format_)
    return nullptr;
  AVStream* st = avformat_new_stream(w->format_, nullptr);
  if (!st) return nullptr;
  AVCodecParameters* par = st->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->width = format->biWidth;
  par->height = format->biHeight < 0 ? -format->biHeight : format->biHeight;
  par->bits_per_coded_sample = format->biBitCount;
  if (format->biCompression == kBiRgb) {
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->codec_tag = 0;
    // Our frames come bottom-up, the way DIB rows are stored: keep them so on disk.
    av_opt_set_int(w->format_->priv_data, "flipped_raw_rgb", format->biHeight > 0, 0);
  } else {
    const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
    par->codec_id = av_codec_get_id(tags, format->biCompression);
    if (par->codec_id == AV_CODEC_ID_NONE) return nullptr;
    par->codec_tag = format->biCompression;
    if (format->biSize > sizeof(BitmapInfoHeader)) {
      const uint32_t extra = format->biSize - uint32_t(sizeof(BitmapInfoHeader));
      par->extradata = static_cast<uint8_t*>(av_mallocz(extra + AV_INPUT_BUFFER_PADDING_SIZE));
      if (!par->extradata) return nullptr;
      std::memcpy(par->extradata,
                  reinterpret_cast<const uint8_t*>(format) + sizeof(BitmapInfoHeader), extra);
      par->extradata_size = int(extra);
    }
  }
  st->time_base = AVRational{int(scale), int(rate)};
  st->avg_frame_rate = AVRational{int(rate), int(scale)};
  if (avio_open(&w->format_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return nullptr;
  if (avformat_write_header(w->format_, nullptr) < 0) {
    avio_closep(&w->format_->pb);
    return nullptr;
  }
  w->packet_ = av_packet_alloc();
  if (!w->packet_) return nullptr;
  w->open_ = true;
  return w;
}

AviWriter::~AviWriter() {
  Close();
  av_packet_free(&packet_);
  if (format_) {
    // Still set when Create failed after writing the header; after Close it is null.
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

bool AviWriter::WriteFrame(const void* data, uint32_t size, bool key_frame) {
  if (!open_ || !data) return false;
  if (av_new_packet(packet_, int(size)) < 0) return false;
  std::memcpy(packet_->data, data, size);
  packet_->stream_index = 0;
  // One frame per tick of the stream's time base, whatever the muxer made of it.
  AVStream* st = format_->streams[0];
  packet_->pts = packet_->dts = frames_;
  packet_->duration = 1;
  av_packet_rescale_ts(packet_, AVRational{st->avg_frame_rate.den, st->avg_frame_rate.num},
                       st->time_base);
  if (key_frame) packet_->flags |= AV_PKT_FLAG_KEY;
  const bool ok = av_interleaved_write_frame(format_, packet_) >= 0;
  av_packet_unref(packet_);
  if (ok) ++frames_;
  return ok;
}

bool AviWriter::Close() {
  if (!open_) return true;
  // Cleared before the trailer is written, so a failure is not retried by a second call or the
  // destructor.
  open_ = false;
  const bool ok = av_write_trailer(format_) >= 0;
  // The file is closed first in this expression, so a failed trailer cannot skip it.
  return avio_closep(&format_->pb) >= 0 && ok;
}

}  // namespace video
