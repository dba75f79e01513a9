#include "proxy/stream_publisher.h"

#include <algorithm>
#include <chrono>

#include <QMetaObject>

extern "C" {
#include <libavformat/avformat.h>
#include <libavutil/error.h>
}

#include "base/clock.h"
#include "video/bitmap_info_header.h"

namespace proxy {

namespace {

std::string AvError(int rc) {
  char text[AV_ERROR_MAX_STRING_SIZE] = {};
  av_strerror(rc, text, sizeof text);
  return text;
}

// The parameter sets in front of a key frame's picture (Annex B), which FLV wants as the
// stream's extra data.
std::vector<uint8_t> ParameterSets(const std::vector<uint8_t>& au) {
  std::vector<uint8_t> out;
  size_t i = 0;
  auto next_start = [&](size_t from) {
    for (size_t j = from; j + 3 <= au.size(); ++j)
      if (au[j] == 0 && au[j + 1] == 0 && au[j + 2] == 1) return j;
    return au.size();
  };
  for (i = next_start(0); i < au.size();) {
    const size_t payload = i + 3;
    const size_t end = next_start(payload);
    const int type = payload < au.size() ? au[payload] & 0x1F : 0;
    if (type == 7 || type == 8) {
      static const uint8_t start[] = {0, 0, 0, 1};
      out.insert(out.end(), start, start + 4);
      size_t stop = end;
      while (stop > payload && au[stop - 1] == 0) --stop;  // the next start code's zero
      out.insert(out.end(), au.begin() + ptrdiff_t(payload), au.begin() + ptrdiff_t(stop));
    }
    i = end;
  }
  return out;
}

}  // namespace

std::string StreamPublisher::FormatOf(const std::string& url) {
  if (url.starts_with("srt://")) return "mpegts";
  if (url.starts_with("rtmp://")) return "flv";
  if (url.starts_with("rtsp://")) return "rtsp";
  return {};
}

bool StreamPublisher::IsKeyFrame(const uint8_t* data, size_t size) {
  for (size_t i = 0; i + 3 < size; ++i)
    if (data[i] == 0 && data[i + 1] == 0 && data[i + 2] == 1 && (data[i + 3] & 0x1F) == 5)
      return true;
  return false;
}

StreamPublisher::StreamPublisher(std::string url, FrameRecoder::CodecFactory make_codec,
                                 const base::Clock& clock)
    : url_(std::move(url)),
      clock_(clock),
      deadline_(clock),
      h264_(std::move(make_codec), "H264", kQuality, kKeyFrame) {
  thread_ = std::thread([this] { Run(); });
}

StreamPublisher::~StreamPublisher() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  changed_.notify_all();
  thread_.join();
}

void StreamPublisher::OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  if (!bmph || !data || size <= 0) return;
  const auto& header = *reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
  const std::span<const uint8_t> au = h264_.Convert(bmph, data, size, true);
  if (au.empty()) return;
  Frame f;
  f.bytes.assign(au.begin(), au.end());
  f.time_us = clock_.NowNs() / 1000;
  f.width = header.biWidth;
  f.height = std::abs(header.biHeight);
  f.key = IsKeyFrame(f.bytes.data(), f.bytes.size());
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (queue_.size() >= kQueueFrames) {
      // The server is behind: what waits goes, up to the next key frame, which can start anew.
      queue_.clear();
      if (!f.key) return;
    }
    queue_.push_back(std::move(f));
  }
  changed_.notify_all();
}

void StreamPublisher::Report(const std::string& text) {
  QMetaObject::invokeMethod(
      &context_,
      [this, text] {
        if (on_report) on_report(text);
      },
      Qt::QueuedConnection);
}

int StreamPublisher::Interrupt(void* self) {
  auto* p = static_cast<StreamPublisher*>(self);
  {
    std::lock_guard<std::mutex> lock(p->mutex_);
    if (p->stopping_) return 1;
  }
  return p->deadline_.Expired() ? 1 : 0;
}

base::Error StreamPublisher::Failure(int rc) const {
  const PublishDeadline::Phase expired = deadline_.expired();
  if (expired != PublishDeadline::Phase::kNone) return {PublishDeadline::Reason(expired), rc};
  return {AvError(rc), rc};
}

bool StreamPublisher::Pop(Frame& frame) {
  std::unique_lock<std::mutex> lock(mutex_);
  changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
  if (stopping_) return false;
  frame = std::move(queue_.front());
  queue_.pop_front();
  return true;
}

void StreamPublisher::Run() {
  int delay = 1;
  for (;;) {
    const base::Result<void> published = PublishOnce();
    std::unique_lock<std::mutex> lock(mutex_);
    if (stopping_) return;
    lock.unlock();
    Report("Veröffentlichung unterbrochen (" + base::MessageOf(published) + "), neuer Versuch in " +
           std::to_string(delay) + " s");
    lock.lock();
    if (changed_.wait_for(lock, std::chrono::seconds(delay), [this] { return stopping_; })) return;
    queue_.clear();  // a new connection starts from a fresh key frame
    lock.unlock();
    delay = std::min(delay * 2, 30);
  }
}

void StreamPublisher::CloseOutput(AVFormatContext* out) {
  if (out->pb) avio_closep(&out->pb);
  avformat_free_context(out);
}

base::Result<AVFormatContext*> StreamPublisher::OpenOutput(const Frame& first) {
  const std::string format = FormatOf(url_);
  deadline_.Arm(PublishDeadline::Phase::kHandshake);
  AVFormatContext* out = nullptr;
  int rc = avformat_alloc_output_context2(&out, nullptr, format.c_str(), url_.c_str());
  if (rc < 0 || !out) return base::Fail(AvError(rc), rc);
  out->interrupt_callback = {&StreamPublisher::Interrupt, this};
  AVStream* stream = avformat_new_stream(out, nullptr);
  stream->time_base = {1, 1000};
  stream->codecpar->codec_type = AVMEDIA_TYPE_VIDEO;
  stream->codecpar->codec_id = AV_CODEC_ID_H264;
  stream->codecpar->width = first.width;
  stream->codecpar->height = first.height;
  const std::vector<uint8_t> sets = ParameterSets(first.bytes);
  if (!sets.empty()) {
    stream->codecpar->extradata =
        static_cast<uint8_t*>(av_mallocz(sets.size() + AV_INPUT_BUFFER_PADDING_SIZE));
    std::copy(sets.begin(), sets.end(), stream->codecpar->extradata);
    stream->codecpar->extradata_size = int(sets.size());
  }
  AVDictionary* options = nullptr;
  if (format == "rtsp") av_dict_set(&options, "rtsp_transport", "tcp", 0);
  // The kernel's own send buffer grows to megabytes: in front of a server that stopped reading
  // it would hold a minute of pictures before a write blocks and the stall shows.
  if (format == "flv")
    av_dict_set(&options, "send_buffer_size", std::to_string(kSendBuffer).c_str(), 0);
  if (!(out->oformat->flags & AVFMT_NOFILE)) {
    rc = avio_open2(&out->pb, url_.c_str(), AVIO_FLAG_WRITE, &out->interrupt_callback, &options);
    if (rc < 0) {
      av_dict_free(&options);
      CloseOutput(out);
      return Failure(rc);
    }
  }
  rc = avformat_write_header(out, &options);
  av_dict_free(&options);
  if (rc < 0) {
    const base::Error failed = Failure(rc);
    CloseOutput(out);
    return failed;
  }
  deadline_.Disarm();
  return out;
}

base::Result<void> StreamPublisher::PublishOnce() {
  Frame frame;
  do {
    if (!Pop(frame)) return {};
  } while (!frame.key);

  const base::Result<AVFormatContext*> opened = OpenOutput(frame);
  if (!opened) return opened.error();
  AVFormatContext* out = *opened;
  const AVStream* stream = out->streams[0];
  Report("Veröffentlicht: " + url_);
  const int64_t start_us = frame.time_us;
  int64_t last_ms = -1;
  base::Result<void> written;
  do {
    AVPacket* packet = av_packet_alloc();
    packet->data = frame.bytes.data();
    packet->size = int(frame.bytes.size());
    // Times from when the frames were relayed, in milliseconds, never standing still.
    const int64_t ms = std::max(last_ms + 1, (frame.time_us - start_us) / 1000);
    last_ms = ms;
    packet->pts = packet->dts = av_rescale_q(ms, {1, 1000}, stream->time_base);
    packet->stream_index = stream->index;
    if (frame.key) packet->flags |= AV_PKT_FLAG_KEY;
    deadline_.Arm(PublishDeadline::Phase::kWrite);
    int rc = av_write_frame(out, packet);
    packet->data = nullptr;
    av_packet_free(&packet);
    if (out->pb && rc >= 0) {
      avio_flush(out->pb);
      rc = out->pb->error;
    }
    if (rc < 0) written = Failure(rc);
    deadline_.Disarm();
  } while (written && Pop(frame));
  if (written) av_write_trailer(out);  // stopped by the program
  CloseOutput(out);
  return written;
}

}  // namespace proxy
