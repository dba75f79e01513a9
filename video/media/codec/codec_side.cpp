#include "media/codec/codec_side.h"

extern "C" {
#include <libavcodec/avcodec.h>
}

namespace video {

void CodecSide::FreeContext::operator()(AVCodecContext* c) const {
  avcodec_free_context(&c);
}
void CodecSide::FreeFrame::operator()(AVFrame* f) const {
  av_frame_free(&f);
}
void CodecSide::FreePacket::operator()(AVPacket* p) const {
  av_packet_free(&p);
}

CodecSide::CodecSide() = default;
CodecSide::~CodecSide() = default;

bool CodecSide::Open(const AVCodec* codec, const std::function<bool(AVCodecContext*)>& configure,
                     AVDictionary** options) {
  Close();
  context_.reset(avcodec_alloc_context3(codec));
  frame_.reset(av_frame_alloc());
  packet_.reset(av_packet_alloc());
  if (!context_ || !frame_ || !packet_ || !configure(context_.get()) ||
      avcodec_open2(context_.get(), codec, options) < 0) {
    Close();
    return false;
  }
  return true;
}

void CodecSide::Close() {
  packet_.reset();
  frame_.reset();
  context_.reset();
  scaler_.reset();
}

FrameScaler& CodecSide::Scaler() {
  if (!scaler_) scaler_ = std::make_unique<FrameScaler>();
  return *scaler_;
}

}  // namespace video
