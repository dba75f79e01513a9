#include "media/film/container_writer.h"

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
      if (extra && found > 0) FilmOutput::SetExtraData(par, extra, found);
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
  if (!container) return nullptr;
  std::unique_ptr<ContainerWriter> w(new ContainerWriter());
  w->out_ = FilmOutput::Create(container, path, format, scale, rate);
  if (!w->out_) return nullptr;
  AVCodecParameters* par = w->out_->parameters();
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
        !FilmOutput::SetExtraData(
            par, reinterpret_cast<const uint8_t*>(format) + sizeof(BitmapInfoHeader),
            format->biSize - sizeof(BitmapInfoHeader)))
      return nullptr;
  }
  AVFormatContext* context = w->out_->context();
  if (avformat_query_codec(context->oformat, par->codec_id, FF_COMPLIANCE_NORMAL) == 0)
    return nullptr;
  // Matroska keeps raw RGB only the way AVI does (a bitmap header), and only when asked to.
  if (w->raw_) av_opt_set_int(context->priv_data, "allow_raw_vfw", 1, AV_OPT_SEARCH_CHILDREN);
  if (!w->out_->OpenFile()) return nullptr;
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
}

bool ContainerWriter::Start(const uint8_t* first, uint32_t size) {
  if (first) ExtraDataFromFrame(out_->parameters(), first, size);
  if (!out_->WriteHeader()) return false;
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
  const bool ok = out_->WritePacket(bytes, size, frames_, key_frame || raw_);
  if (ok) ++frames_;
  return ok;
}

bool ContainerWriter::Close() {
  if (!open_) return true;
  open_ = false;
  // A file that never got a frame still gets a header, so it is a valid empty film.
  bool ok = started_ || Start(nullptr, 0);
  return out_->Finish(started_) && ok;
}

}  // namespace video
