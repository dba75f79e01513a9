#include "media/film/film_reader.h"

#include "media/core/ffmpeg_log.h"

#include <climits>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

namespace video {

std::unique_ptr<FilmReader> FilmReader::Open(const std::string& path) {
  FfmpegLog::Install();
  std::unique_ptr<FilmReader> r(new FilmReader());
  if (avformat_open_input(&r->format_, path.c_str(), nullptr, nullptr) < 0) {
    r->format_ = nullptr;
    return nullptr;
  }
  if (avformat_find_stream_info(r->format_, nullptr) < 0) return nullptr;
  const AVCodec* decoder = nullptr;
  // The first video stream: the lowest-numbered one, not FFmpeg's favourite.
  for (unsigned i = 0; i < r->format_->nb_streams; ++i)
    if (r->format_->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      r->stream_index_ = int(i);
      decoder = avcodec_find_decoder(r->format_->streams[i]->codecpar->codec_id);
      break;
    }
  if (r->stream_index_ < 0 || !decoder) return nullptr;
  const AVStream* st = r->format_->streams[r->stream_index_];
  r->codec_ = avcodec_alloc_context3(decoder);
  if (!r->codec_ || avcodec_parameters_to_context(r->codec_, st->codecpar) < 0) return nullptr;
  r->codec_->thread_count = 1;
  if (avcodec_open2(r->codec_, decoder, nullptr) < 0) return nullptr;
  r->frame_ = av_frame_alloc();
  r->packet_ = av_packet_alloc();
  if (!r->frame_ || !r->packet_) return nullptr;

  const AVCodecParameters* par = st->codecpar;
  r->stream_format_.biWidth = par->width;
  r->stream_format_.biHeight = par->height;
  r->stream_format_.biBitCount =
      uint16_t(par->bits_per_coded_sample ? par->bits_per_coded_sample : 24);
  // The code as AVI would store it: other containers tag codecs their own way, or not at all,
  // and get the codec's usual AVI code.
  const bool avi = std::strstr(r->format_->iformat->name, "avi") != nullptr;
  const AVCodecTag* riff[] = {avformat_get_riff_video_tags(), nullptr};
  const uint32_t code = avi ? par->codec_tag : av_codec_get_tag(riff, par->codec_id);
  r->stream_format_.biCompression = par->codec_id == AV_CODEC_ID_RAWVIDEO ? 0 : code;
  r->stream_format_.biSizeImage = DibConverter::RowBytes(par->width) * uint32_t(par->height);

  // AVI keeps dwScale/dwRate as the stream's time base; other containers count time finer
  // and say the frame rate apart.
  AVRational period{0, 0};
  if (avi)
    period = st->time_base;
  else if (st->avg_frame_rate.num > 0 && st->avg_frame_rate.den > 0)
    period = av_inv_q(st->avg_frame_rate);
  else if (st->r_frame_rate.num > 0 && st->r_frame_rate.den > 0)
    period = av_inv_q(st->r_frame_rate);
  if (period.num > 0 && period.den > 0) {
    r->scale_ = uint32_t(period.num);
    r->rate_ = uint32_t(period.den);
  }
  return r;
}

FilmReader::~FilmReader() {
  av_packet_free(&packet_);
  av_frame_free(&frame_);
  avcodec_free_context(&codec_);
  if (format_) avformat_close_input(&format_);
}

int FilmReader::FramePeriodMs() const {
  if (rate_ == 0) return 0;
  // A film may claim any rate: a period beyond an int's range is the longest one.
  const double period = double(scale_) / double(rate_) * 1000.0;
  return period >= double(INT_MAX) ? INT_MAX : int(period);
}

bool FilmReader::Rewind() {
  if (av_seek_frame(format_, stream_index_,
                    format_->streams[stream_index_]->start_time == AV_NOPTS_VALUE
                        ? 0
                        : format_->streams[stream_index_]->start_time,
                    AVSEEK_FLAG_BACKWARD) < 0 &&
      avformat_seek_file(format_, -1, INT64_MIN, 0, INT64_MAX, 0) < 0)
    return false;
  avcodec_flush_buffers(codec_);
  input_done_ = false;
  at_end_ = false;
  next_position_ = 0;
  return true;
}

bool FilmReader::DecodeNext() {
  while (!at_end_) {
    const int got = avcodec_receive_frame(codec_, frame_);
    if (got == 0) {
      const bool ok = converter_.Convert(frame_, packed_);
      av_frame_unref(frame_);
      if (!ok) continue;
      ++next_position_;
      return true;
    }
    if (got == AVERROR_EOF) {
      at_end_ = true;
      break;
    }
    if (got != AVERROR(EAGAIN)) {
      at_end_ = true;
      break;
    }
    if (input_done_) {  // drained and still nothing
      at_end_ = true;
      break;
    }
    // Feed the decoder one packet of our stream, or the end-of-stream marker.
    for (;;) {
      if (av_read_frame(format_, packet_) < 0) {
        avcodec_send_packet(codec_, nullptr);
        input_done_ = true;
        break;
      }
      if (packet_->stream_index != stream_index_) {
        av_packet_unref(packet_);
        continue;
      }
      const int sent = avcodec_send_packet(codec_, packet_);
      av_packet_unref(packet_);
      if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: try the next
      break;
    }
  }
  return false;
}

const BitmapInfoHeader* FilmReader::GetFrame(int64_t position) {
  if (position < 0) return nullptr;
  if (position == next_position_ - 1 && !packed_.empty())
    return reinterpret_cast<const BitmapInfoHeader*>(packed_.data());
  if (position < next_position_ && !Rewind()) return nullptr;
  while (next_position_ <= position)
    if (!DecodeNext()) return nullptr;
  return reinterpret_cast<const BitmapInfoHeader*>(packed_.data());
}

}  // namespace video
