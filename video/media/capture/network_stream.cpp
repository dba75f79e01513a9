#include "media/capture/network_stream.h"

#include <cctype>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
}

#include "media/capture/stamp_anchor.h"
#include "media/core/dib_converter.h"

namespace video {

// Frees what one connection holds, however far opening got.
struct NetworkStream::Connection {
  int index = -1;  // the video stream's
  const AVStream* stream = nullptr;
  AVFormatContext* format = nullptr;
  AVCodecContext* codec = nullptr;
  AVPacket* packet = nullptr;
  AVFrame* frame = nullptr;
  ~Connection() {
    av_frame_free(&frame);
    av_packet_free(&packet);
    avcodec_free_context(&codec);
    if (format) avformat_close_input(&format);
  }
};

bool NetworkStream::IsUrl(const std::string& name) {
  const auto colon = name.find("://");
  if (colon == std::string::npos || colon == 0) return false;
  for (std::size_t i = 0; i < colon; ++i) {
    const unsigned char c = static_cast<unsigned char>(name[i]);
    if (!std::isalnum(c) && c != '+' && c != '-' && c != '.') return false;
  }
  return name.compare(0, colon, "file") != 0;
}

NetworkStream::NetworkStream(std::string url, FrameHandler on_frame, BreakHandler on_break,
                             const base::Clock& clock)
    : url_(std::move(url)),
      on_frame_(std::move(on_frame)),
      on_break_(std::move(on_break)),
      clock_(clock) {
  reader_ = std::thread([this] { Run(); });
}

NetworkStream::~NetworkStream() {
  Stop();
  hand_off_.Close();  // frames on their way are dropped
  reader_.join();
}

void NetworkStream::Stop() {
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  wake_.notify_all();
}

int NetworkStream::Interrupt(void* self) {
  auto* s = static_cast<NetworkStream*>(self);
  return s->stop_.load() || s->clock_.NowNs() > s->deadline_ns_.load();
}

bool NetworkStream::WaitUntil(base::Clock::TimePoint t) {
  std::unique_lock lock(mutex_);
  return !wake_.wait_until(lock, t, [this] { return stop_.load(); });
}

void NetworkStream::Run() {
  while (!stop_) {
    ReadConnection();
    if (!WaitUntil(clock_.Now() + kReopenPause)) break;
  }
}

void NetworkStream::ReadConnection() {
  Connection c;
  if (!Open(c)) return;
  ReadFrames(c);
  if (stop_) return;
  const int breaks = ++breaks_;
  hand_off_.Post([this, breaks] {
    if (!stop_ && on_break_) on_break_(breaks);
  });
}

bool NetworkStream::Open(Connection& c) {
  c.format = avformat_alloc_context();
  if (!c.format) return false;
  c.format->interrupt_callback = AVIOInterruptCB{&NetworkStream::Interrupt, this};
  // A live source: a short look at the stream before it plays (0.1 s instead of 5), so its
  // first frames are barely old. They are kept: dropping the look's packets ("nobuffer") loses
  // a whole short burst.
  AVDictionary* options = nullptr;
  av_dict_set(&options, "probesize", "32768", 0);
  av_dict_set(&options, "analyzeduration", "100000", 0);
  deadline_ns_ = clock_.NowNs() + std::chrono::nanoseconds(kOpenTimeout).count();
  const int opened = avformat_open_input(&c.format, url_.c_str(), nullptr, &options);
  av_dict_free(&options);
  if (opened < 0) {
    c.format = nullptr;  // freed by the failed open
    return false;
  }
  if (avformat_find_stream_info(c.format, nullptr) < 0) return false;
  const AVCodec* decoder = nullptr;
  for (unsigned i = 0; i < c.format->nb_streams; ++i)
    if (c.format->streams[i]->codecpar->codec_type == AVMEDIA_TYPE_VIDEO) {
      c.index = int(i);
      decoder = avcodec_find_decoder(c.format->streams[i]->codecpar->codec_id);
      break;
    }
  if (c.index < 0 || !decoder) return false;
  c.stream = c.format->streams[c.index];
  c.codec = avcodec_alloc_context3(decoder);
  if (!c.codec || avcodec_parameters_to_context(c.codec, c.stream->codecpar) < 0) return false;
  c.codec->flags |= AV_CODEC_FLAG_LOW_DELAY;
  c.codec->thread_count = 1;  // frame threads would hold frames back
  if (avcodec_open2(c.codec, decoder, nullptr) < 0) return false;
  c.packet = av_packet_alloc();
  c.frame = av_frame_alloc();
  if (!c.packet || !c.frame) return false;
  ++opens_;
  return true;
}

void NetworkStream::ReadFrames(Connection& c) {
  DibConverter converter;
  std::vector<uint8_t> packed;
  StampAnchor anchor;
  while (!stop_) {
    deadline_ns_ = clock_.NowNs() + std::chrono::nanoseconds(kReadTimeout).count();
    if (av_read_frame(c.format, c.packet) < 0) return;  // ended, failed or stalled
    if (c.packet->stream_index != c.index) {
      av_packet_unref(c.packet);
      continue;
    }
    const int sent = avcodec_send_packet(c.codec, c.packet);
    av_packet_unref(c.packet);
    if (sent < 0 && sent != AVERROR(EAGAIN)) continue;  // a damaged packet: the next may do
    while (avcodec_receive_frame(c.codec, c.frame) == 0) {
      const int64_t pts = c.frame->best_effort_timestamp;
      if (pts != AV_NOPTS_VALUE) {
        const int64_t us = av_rescale_q(pts, c.stream->time_base, AVRational{1, 1000000});
        if (!WaitUntil(anchor.Due(us, clock_.Now()))) {
          av_frame_unref(c.frame);
          return;
        }
      }
      const bool ok = converter.Convert(c.frame, packed);
      av_frame_unref(c.frame);
      if (ok) Hand(packed);
    }
  }
}

void NetworkStream::Hand(std::vector<uint8_t>& packed) {
  bool post = false;
  {
    std::lock_guard lock(mutex_);
    pending_.swap(packed);  // an older frame not yet taken is dropped
    post = !posted_;
    posted_ = true;
  }
  if (post) hand_off_.Post([this] { TakeFrame(); });
}

void NetworkStream::TakeFrame() {
  {
    std::lock_guard lock(mutex_);
    posted_ = false;
    current_.swap(pending_);
    pending_.clear();
  }
  if (stop_ || current_.size() < sizeof(BitmapInfoHeader)) return;
  on_frame_(reinterpret_cast<const BitmapInfoHeader*>(current_.data()));
}

}  // namespace video
