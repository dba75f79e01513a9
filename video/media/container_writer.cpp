#include "media/container_writer.h"

#include <cctype>
#include <cstdint>
#include <cstring>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavcodec/bsf.h>
#include <libavformat/avformat.h>
#include <libavutil/opt.h>
}

#include "frame/frame_rules.h"

namespace video {

namespace {

bool EndsWith(const std::string& path, const char* ending) {
  const std::size_t n = std::strlen(ending);
  if (path.size() <= n) return false;
  for (std::size_t i = 0; i < n; ++i)
    if (std::tolower(static_cast<unsigned char>(path[path.size() - n + i])) != ending[i])
      return false;
  return true;
}

bool SetExtraData(AVCodecParameters* par, const uint8_t* data, std::size_t size) {
  par->extradata = static_cast<uint8_t*>(av_mallocz(size + AV_INPUT_BUFFER_PADDING_SIZE));
  if (!par->extradata) return false;
  std::memcpy(par->extradata, data, size);
  par->extradata_size = int(size);
  return true;
}

// The parameter sets inside `frame`, as libavcodec's extract_extradata filter finds them.
void ExtraDataFromFrame(AVCodecParameters* par, const uint8_t* frame, uint32_t size) {
  const AVBitStreamFilter* filter = av_bsf_get_by_name("extract_extradata");
  AVBSFContext* bsf = nullptr;
  if (!filter || av_bsf_alloc(filter, &bsf) < 0) return;
  AVPacket* packet = av_packet_alloc();
  if (packet && avcodec_parameters_copy(bsf->par_in, par) >= 0 && av_bsf_init(bsf) >= 0 &&
      av_new_packet(packet, int(size)) >= 0) {
    std::memcpy(packet->data, frame, size);
    if (av_bsf_send_packet(bsf, packet) >= 0 && av_bsf_receive_packet(bsf, packet) >= 0) {
      std::size_t found = 0;
      const uint8_t* extra = av_packet_get_side_data(packet, AV_PKT_DATA_NEW_EXTRADATA, &found);
      if (extra && found > 0) SetExtraData(par, extra, found);
    }
  }
  av_packet_free(&packet);
  av_bsf_free(&bsf);
}

}  // namespace

const char* ContainerWriter::ContainerFor(const std::string& path) {
  if (EndsWith(path, ".mkv")) return "matroska";
  if (EndsWith(path, ".mp4")) return "mp4";
  return nullptr;
}

std::unique_ptr<ContainerWriter> ContainerWriter::Create(const std::string& path,
                                                         const BitmapInfoHeader* format,
                                                         uint32_t scale, uint32_t rate) {
  const char* container = ContainerFor(path);
  if (!container || !format || scale == 0 || rate == 0 || scale > INT32_MAX || rate > INT32_MAX ||
      format->biWidth <= 0 || format->biHeight == 0)
    return nullptr;
  std::unique_ptr<ContainerWriter> w(new ContainerWriter());
  w->scale_ = scale;
  w->rate_ = rate;
  if (avformat_alloc_output_context2(&w->format_, nullptr, container, path.c_str()) < 0 ||
      !w->format_)
    return nullptr;
  AVStream* st = avformat_new_stream(w->format_, nullptr);
  if (!st) return nullptr;
  AVCodecParameters* par = st->codecpar;
  par->codec_type = AVMEDIA_TYPE_VIDEO;
  par->width = format->biWidth;
  par->height = format->biHeight < 0 ? -format->biHeight : format->biHeight;
  par->bits_per_coded_sample = format->biBitCount;
  if (format->biCompression == kBiRgb) {
    if (format->biBitCount != 24 && format->biBitCount != 32) return nullptr;
    par->codec_id = AV_CODEC_ID_RAWVIDEO;
    par->format = format->biBitCount == 24 ? AV_PIX_FMT_BGR24 : AV_PIX_FMT_BGRA;
    w->raw_ = true;
    w->row_bytes_ = uint32_t((int64_t(format->biWidth) * format->biBitCount + 31) / 32 * 4);
    w->rows_ = par->height;
    // DIB rows run bottom-up unless the height says otherwise; these containers keep top-down.
    if (format->biHeight > 0) w->flipped_.resize(std::size_t(w->row_bytes_) * uint32_t(w->rows_));
  } else {
    const AVCodecTag* tags[] = {avformat_get_riff_video_tags(), nullptr};
    par->codec_id = av_codec_get_id(tags, format->biCompression);
    if (par->codec_id == AV_CODEC_ID_NONE) return nullptr;
    // The container's own tag for the codec, not the AVI one.
    par->codec_tag = 0;
    if (format->biSize > sizeof(BitmapInfoHeader) &&
        !SetExtraData(par, reinterpret_cast<const uint8_t*>(format) + sizeof(BitmapInfoHeader),
                      format->biSize - sizeof(BitmapInfoHeader)))
      return nullptr;
  }
  if (avformat_query_codec(w->format_->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) == 0)
    return nullptr;
  st->time_base = AVRational{int(scale), int(rate)};
  st->avg_frame_rate = AVRational{int(rate), int(scale)};
  // Matroska keeps raw RGB only the way AVI does (a bitmap header), and only when asked to.
  if (w->raw_) av_opt_set_int(w->format_->priv_data, "allow_raw_vfw", 1, AV_OPT_SEARCH_CHILDREN);
  if (avio_open(&w->format_->pb, path.c_str(), AVIO_FLAG_WRITE) < 0) return nullptr;
  w->packet_ = av_packet_alloc();
  if (!w->packet_) return nullptr;
  w->open_ = true;
  // The header waits for the first frame only where that frame holds the extra data.
  const bool needs_first_frame = par->extradata_size == 0 && (par->codec_id == AV_CODEC_ID_H264 ||
                                                              par->codec_id == AV_CODEC_ID_HEVC ||
                                                              par->codec_id == AV_CODEC_ID_MPEG4);
  if (!needs_first_frame && !w->Start(nullptr, 0)) {
    w->open_ = false;
    return nullptr;
  }
  return w;
}

ContainerWriter::~ContainerWriter() {
  Close();
  av_packet_free(&packet_);
  if (format_) {
    if (format_->pb) avio_closep(&format_->pb);
    avformat_free_context(format_);
  }
}

bool ContainerWriter::Start(const uint8_t* first, uint32_t size) {
  if (first) ExtraDataFromFrame(format_->streams[0]->codecpar, first, size);
  if (avformat_write_header(format_, nullptr) < 0) return false;
  started_ = true;
  return true;
}

bool ContainerWriter::WriteFrame(const void* data, uint32_t size, bool key_frame) {
  if (!open_ || !data) return false;
  const auto* bytes = static_cast<const uint8_t*>(data);
  if (raw_) {
    if (size < row_bytes_ * uint32_t(rows_)) return false;
    size = row_bytes_ * uint32_t(rows_);
    if (!flipped_.empty()) {
      for (int y = 0; y < rows_; ++y)
        std::memcpy(flipped_.data() + std::size_t(y) * row_bytes_,
                    bytes + std::size_t(rows_ - 1 - y) * row_bytes_, row_bytes_);
      bytes = flipped_.data();
    }
  }
  if (!started_ && !Start(bytes, size)) {
    open_ = false;
    return false;
  }
  if (av_new_packet(packet_, int(size)) < 0) return false;
  std::memcpy(packet_->data, bytes, size);
  packet_->stream_index = 0;
  // Frame n starts at n frame periods; the muxer has chosen its own time base meanwhile.
  packet_->pts = packet_->dts = frames_;
  packet_->duration = 1;
  av_packet_rescale_ts(packet_, AVRational{int(scale_), int(rate_)},
                       format_->streams[0]->time_base);
  if (key_frame || raw_) packet_->flags |= AV_PKT_FLAG_KEY;
  const bool ok = av_interleaved_write_frame(format_, packet_) >= 0;
  av_packet_unref(packet_);
  if (ok) ++frames_;
  return ok;
}

bool ContainerWriter::Close() {
  if (!open_) return true;
  open_ = false;
  // A file that never got a frame still gets a header, so it is a valid empty film.
  bool ok = started_ || Start(nullptr, 0);
  ok = (!started_ || av_write_trailer(format_) >= 0) && ok;
  return avio_closep(&format_->pb) >= 0 && ok;
}

}  // namespace video
