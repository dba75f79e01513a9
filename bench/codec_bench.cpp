// Encode and decode time per 640 x 480 frame through the Codec control, for MJPG and H264,
// and the same work done by calling libavcodec and libswscale directly: 24-bit bottom-up DIB
// to the encoder's format, encode; decode, back to a 24-bit bottom-up DIB. The control's
// figure is printed with its ratio to the direct one (goal: at most 1.15).
//
//   codec_bench [frames] [code]   (default 120 frames, MJPG and H264; rounds alternate between
//                                  the two paths, the best round counts)
#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/imgutils.h>
#include <libavutil/opt.h>
#include <libswscale/swscale.h>
}

#include "bench_root.h"
#include "com/control_base.h"
#include "frame/frame_rules.h"
#include "host/event_sink.h"
#include "media/codec/codec_ctrl.h"
#include "video/codec.h"

namespace {

using Clock = std::chrono::steady_clock;
constexpr int kWidth = 640;
constexpr int kHeight = 480;
// Given to the control and to the direct encoder alike. If the two differed, the paths would
// compress different mixes of key frames and their times could not be compared.
constexpr int kKeyFrame = 30;
constexpr int kRounds = 5;

struct Dib {
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
  const video::BitmapInfoHeader* h() const {
    return reinterpret_cast<const video::BitmapInfoHeader*>(header.data());
  }
};

// A moving picture with detail, so that the encoders have real work.
Dib MakeFrame(int n) {
  Dib d;
  video::BitmapInfoHeader h;
  h.biWidth = kWidth;
  h.biHeight = kHeight;
  h.biBitCount = 24;
  h.biSizeImage = video::FrameDataSize(h);
  d.header.resize(sizeof h);
  std::memcpy(d.header.data(), &h, sizeof h);
  d.data.resize(h.biSizeImage);
  const int stride = kWidth * 3;
  for (int y = 0; y < kHeight; ++y)
    for (int x = 0; x < kWidth; ++x) {
      // Rows are stored bottom-up: the top row, y = 0, starts at byte 479 * 1920 = 919680. The
      // stride needs no padding, as 1920 is already a multiple of the 4 bytes a DIB row is aligned
      // to.
      uint8_t* p = d.data.data() + size_t(kHeight - 1 - y) * stride + 3 * x;
      const double t = n * 0.1;
      // The sum stays between 27 and 127 + 100 + 15 = 242, so the cast to a byte never wraps.
      // Green peaks at 234.
      p[0] = uint8_t(127 + 100 * std::sin(x * 0.031 + t) + ((x ^ y) & 15));
      p[1] = uint8_t(127 + 100 * std::cos(y * 0.027 - t) + ((x * y) & 7));
      // A checkerboard of 16-pixel tiles that moves 2 pixels left and 1 up per frame, which puts
      // hard edges in motion.
      p[2] = uint8_t(((x + 2 * n) / 16 + (y + n) / 16) % 2 ? 220 : 30);
    }
  return d;
}

struct Compressed {
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
};

// The Codec control, encoding and decoding through its dispatch-free typed interface.
class ControlPath : public host::EventSink<video::_DCodecEvents> {
 public:
  // Encoder and decoder are separate controls, but both report to this one object, so OnFrame
  // receives compressed and decoded frames alike.
  explicit ControlPath(const char* code) {
    encoder_ = Make();
    decoder_ = Make();
    encoder_->SetCodec(code);
    encoder_->SetKeyFrame(kKeyFrame);
    Advise(encoder_);
    Advise(decoder_);
  }
  ~ControlPath() {
    // The controls go first; the sinks live on the stack of this object.
    encoder_.reset();
    decoder_.reset();
  }
  void Encode(const Dib& f) {
    encoder_->EncodeFrame(reinterpret_cast<std::intptr_t>(f.header.data()),
                          reinterpret_cast<std::intptr_t>(f.data.data()), int32_t(f.data.size()));
  }
  void Decode(const Compressed& c) {
    decoder_->DecodeFrame(reinterpret_cast<std::intptr_t>(c.header.data()),
                          reinterpret_cast<std::intptr_t>(c.data.data()), int32_t(c.data.size()));
  }
  // The last compressed frame, copied.
  Compressed last;
  // Left off in the timed rounds, so that copying the result is not charged to the control.
  bool keep = false;
  size_t frames = 0;

  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    ++frames;
    if (!keep) return;
    const auto* h = reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
    last.header.assign(reinterpret_cast<const uint8_t*>(bmph),
                       reinterpret_cast<const uint8_t*>(bmph) + h->biSize);
    last.data.assign(reinterpret_cast<const uint8_t*>(data),
                     reinterpret_cast<const uint8_t*>(data) + size);
  }

 private:
  static com::Ptr<video::_DCodec> Make() {
    auto unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CCodecCtrl>());
    unknown.As<com::IControl>()->InitNew();
    return unknown.As<video::_DCodec>();
  }
  void Advise(const com::Ptr<video::_DCodec>& c) {
    // The cookie is dropped because nothing unsubscribes; the destructor ends the subscription by
    // letting go of the controls.
    uint32_t cookie = 0;
    c.As<com::IConnectionPointContainer>()->Advise(video::_DCodecEvents::kIid, this, &cookie);
  }
  com::Ptr<video::_DCodec> encoder_, decoder_;
};

// A libswscale context with its colour ranges set before it starts.
SwsContext* MakeScaler(int w, int h, AVPixelFormat src, int src_range, AVPixelFormat dst,
                       int dst_range) {
  SwsContext* s = sws_alloc_context();
  av_opt_set_int(s, "srcw", w, 0);
  av_opt_set_int(s, "srch", h, 0);
  av_opt_set_int(s, "src_format", src, 0);
  av_opt_set_int(s, "dstw", kWidth, 0);
  av_opt_set_int(s, "dsth", kHeight, 0);
  av_opt_set_int(s, "dst_format", dst, 0);
  av_opt_set_int(s, "src_range", src_range, 0);
  av_opt_set_int(s, "dst_range", dst_range, 0);
  av_opt_set_int(s, "sws_flags", SWS_BILINEAR, 0);
  if (sws_init_context(s, nullptr, nullptr) < 0) std::abort();
  return s;
}

// libavcodec called directly with the same encoder settings. The JPEG encoder wants full-range
// YUV: `widen` reaches it as the driver does (limited range, then a table per plane), else
// libswscale converts to full range itself.
class DirectPath {
 public:
  DirectPath(const std::string& code, bool widen) : widen_(widen) {
    const bool h264 = code == "H264";
    const AVCodec* enc = avcodec_find_encoder_by_name(h264 ? "libx264" : "mjpeg");
    enc_ = avcodec_alloc_context3(enc);
    enc_->width = kWidth;
    enc_->height = kHeight;
    enc_->pix_fmt = h264 ? AV_PIX_FMT_YUV420P : AV_PIX_FMT_YUVJ420P;
    enc_->time_base = {1, 25};
    enc_->framerate = {25, 1};
    enc_->max_b_frames = 0;
    enc_->gop_size = kKeyFrame;
    AVDictionary* opts = nullptr;
    // Quality 7500 on each encoder's scale, as the control maps it.
    if (h264) {
      enc_->thread_type = FF_THREAD_SLICE;
      enc_->thread_count = 0;
      av_dict_set(&opts, "preset", "ultrafast", 0);
      av_dict_set(&opts, "tune", "zerolatency", 0);
      av_dict_set(&opts, "crf", std::to_string(51 + (10 - 51) * 0.75).c_str(), 0);
    } else {
      enc_->thread_count = 1;
      enc_->flags |= AV_CODEC_FLAG_QSCALE;
      enc_->global_quality = int(std::lround((31 + (1.5 - 31) * 0.75) * FF_QP2LAMBDA));
    }
    avcodec_open2(enc_, enc, &opts);
    av_dict_free(&opts);
    frame_ = av_frame_alloc();
    frame_->format = enc_->pix_fmt;
    frame_->width = kWidth;
    frame_->height = kHeight;
    av_frame_get_buffer(frame_, 0);
    packet_ = av_packet_alloc();
    to_yuv_ =
        MakeScaler(kWidth, kHeight, AV_PIX_FMT_BGR24, 1, AV_PIX_FMT_YUV420P, h264 || widen ? 0 : 1);
    for (int v = 0; v < 256; ++v) {
      luma_[v] = uint8_t(std::clamp(int(std::lround((v - 16) * 255.0 / 219.0)), 0, 255));
      chroma_[v] = uint8_t(std::clamp(int(std::lround((v - 128) * 127.5 / 112.0 + 128)), 0, 255));
    }

    const AVCodec* dec = avcodec_find_decoder(h264 ? AV_CODEC_ID_H264 : AV_CODEC_ID_MJPEG);
    dec_ = avcodec_alloc_context3(dec);
    dec_->thread_count = 1;
    dec_->flags |= AV_CODEC_FLAG_LOW_DELAY;
    avcodec_open2(dec_, dec, nullptr);
    decoded_ = av_frame_alloc();
    in_packet_ = av_packet_alloc();
    out_.resize(size_t(kWidth) * 3 * kHeight);
    h264_ = h264;
  }
  ~DirectPath() {
    avcodec_free_context(&enc_);
    avcodec_free_context(&dec_);
    av_frame_free(&frame_);
    av_frame_free(&decoded_);
    av_packet_free(&packet_);
    av_packet_free(&in_packet_);
    sws_freeContext(to_yuv_);
    sws_freeContext(to_rgb_);
  }

  void Encode(const Dib& f, int n) {
    const uint8_t* src[4] = {f.data.data() + size_t(kHeight - 1) * kWidth * 3, nullptr, nullptr,
                             nullptr};
    const int stride[4] = {-kWidth * 3, 0, 0, 0};
    av_frame_make_writable(frame_);
    sws_scale(to_yuv_, src, stride, 0, kHeight, frame_->data, frame_->linesize);
    if (!h264_ && widen_) {
      for (int plane = 0; plane < 3; ++plane) {
        const int w = plane ? kWidth / 2 : kWidth, h = plane ? kHeight / 2 : kHeight;
        const uint8_t* table = plane ? chroma_ : luma_;
        for (int y = 0; y < h; ++y) {
          uint8_t* row = frame_->data[plane] + ptrdiff_t(y) * frame_->linesize[plane];
          for (int x = 0; x < w; ++x) row[x] = table[row[x]];
        }
      }
    }
    frame_->pict_type = n % kKeyFrame == 0 ? AV_PICTURE_TYPE_I : AV_PICTURE_TYPE_NONE;
    frame_->pts = pts_++;
    if (!h264_) frame_->quality = enc_->global_quality;
    avcodec_send_frame(enc_, frame_);
    avcodec_receive_packet(enc_, packet_);
    av_packet_unref(packet_);
  }
  void Decode(const Compressed& c) {
    padded_.resize(c.data.size() + AV_INPUT_BUFFER_PADDING_SIZE);
    std::memcpy(padded_.data(), c.data.data(), c.data.size());
    std::memset(padded_.data() + c.data.size(), 0, AV_INPUT_BUFFER_PADDING_SIZE);
    in_packet_->data = padded_.data();
    in_packet_->size = int(c.data.size());
    avcodec_send_packet(dec_, in_packet_);
    if (avcodec_receive_frame(dec_, decoded_) < 0) return;
    if (!to_rgb_) {
      const bool jpeg = AVPixelFormat(decoded_->format) == AV_PIX_FMT_YUVJ420P;
      to_rgb_ = MakeScaler(decoded_->width, decoded_->height,
                           jpeg ? AV_PIX_FMT_YUV420P : AVPixelFormat(decoded_->format),
                           jpeg ? 1 : 0, AV_PIX_FMT_BGR24, 1);
    }
    uint8_t* dst[4] = {out_.data() + size_t(kHeight - 1) * kWidth * 3, nullptr, nullptr, nullptr};
    const int stride[4] = {-kWidth * 3, 0, 0, 0};
    sws_scale(to_rgb_, decoded_->data, decoded_->linesize, 0, decoded_->height, dst, stride);
    av_frame_unref(decoded_);
  }

 private:
  bool widen_;
  uint8_t luma_[256];
  uint8_t chroma_[256];
  AVCodecContext* enc_ = nullptr;
  AVCodecContext* dec_ = nullptr;
  AVFrame* frame_ = nullptr;
  AVFrame* decoded_ = nullptr;
  AVPacket* packet_ = nullptr;
  AVPacket* in_packet_ = nullptr;
  SwsContext* to_yuv_ = nullptr;
  SwsContext* to_rgb_ = nullptr;
  std::vector<uint8_t> padded_;
  std::vector<uint8_t> out_;
  int64_t pts_ = 0;
  bool h264_ = false;
};

// Mean wall time of body(i) for i from 0 to frames - 1. frames must not be 0, as it is the
// divisor.
template <class F>
double MsPerFrame(size_t frames, F&& body) {
  const auto start = Clock::now();
  for (size_t i = 0; i < frames; ++i) body(i);
  return std::chrono::duration<double, std::milli>(Clock::now() - start).count() / double(frames);
}

}  // namespace

int main(int argc, char** argv) {
  kit_bench::BenchRoot root;  // never the user's system root
  const size_t frames = argc > 1 ? size_t(std::max(10, std::atoi(argv[1]))) : 120;
  std::vector<Dib> input;
  for (size_t i = 0; i < frames; ++i) input.push_back(MakeFrame(int(i)));
  std::printf(
      "Codec control vs. libavcodec directly, %dx%d 24-bit, %zu frames, key frame every %d, "
      "quality 7500, best of %d rounds\n",
      kWidth, kHeight, frames, kKeyFrame, kRounds);
  bool ok = true;
  const std::string only = argc > 2 ? argv[2] : "";
  for (const char* code : {"MJPG", "H264"}) {
    if (!only.empty() && only != code) continue;
    // The compressed stream both decoders read: the control's own output.
    std::vector<Compressed> stream;
    {
      ControlPath capture(code);
      capture.keep = true;
      for (const Dib& f : input) {
        capture.Encode(f);
        stream.push_back(capture.last);
      }
    }
    double enc_ctrl = 1e9, enc_direct = 1e9, enc_plain = 1e9, dec_ctrl = 1e9, dec_direct = 1e9;
    const bool jpeg = std::string(code) == "MJPG";
    for (int round = 0; round < kRounds; ++round) {
      {
        ControlPath c(code);
        enc_ctrl = std::min(enc_ctrl, MsPerFrame(frames, [&](size_t i) { c.Encode(input[i]); }));
        dec_ctrl = std::min(dec_ctrl, MsPerFrame(frames, [&](size_t i) { c.Decode(stream[i]); }));
        if (c.frames != 2 * frames) ok = false;
      }
      {
        DirectPath d(code, true);
        enc_direct =
            std::min(enc_direct, MsPerFrame(frames, [&](size_t i) { d.Encode(input[i], int(i)); }));
        dec_direct =
            std::min(dec_direct, MsPerFrame(frames, [&](size_t i) { d.Decode(stream[i]); }));
      }
      if (jpeg) {
        DirectPath d(code, false);
        enc_plain =
            std::min(enc_plain, MsPerFrame(frames, [&](size_t i) { d.Encode(input[i], int(i)); }));
      }
    }
    std::printf(
        "%s encode: control %.3f ms/frame, direct %.3f ms/frame, ratio %.3f (goal <= 1.15)\n", code,
        enc_ctrl, enc_direct, enc_ctrl / enc_direct);
    if (jpeg)
      std::printf(
          "%s encode: direct with libswscale's own full-range conversion %.3f ms/frame, ratio "
          "%.3f\n",
          code, enc_plain, enc_ctrl / enc_plain);
    std::printf(
        "%s decode: control %.3f ms/frame, direct %.3f ms/frame, ratio %.3f (goal <= 1.15)\n", code,
        dec_ctrl, dec_direct, dec_ctrl / dec_direct);
  }
  if (!ok) std::printf("warning: the control raised fewer frames than it was given\n");
  return ok ? 0 : 1;
}
