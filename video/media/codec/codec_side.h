#pragma once
// One open libavcodec context with the frame and packet it works with and the scaler that
// converts to or from DIBs: the encoder side or the decoder side of an FfmpegCodec. Whatever
// Open made, Close (and the destructor) frees.
//
// Thread: one thread at a time.

#include <functional>
#include <memory>

#include "media/core/frame_scaler.h"

struct AVCodec;
struct AVCodecContext;
struct AVDictionary;
struct AVFrame;
struct AVPacket;

namespace video {

class CodecSide {
 public:
  CodecSide();
  CodecSide(const CodecSide&) = delete;
  CodecSide& operator=(const CodecSide&) = delete;
  ~CodecSide();

  // Allocates a context for `codec`, lets `configure` set it up (false refuses), opens it
  // with `options` and makes the frame and packet. False, and closed, when any step fails.
  bool Open(const AVCodec* codec, const std::function<bool(AVCodecContext*)>& configure,
            AVDictionary** options);
  void Close();
  bool IsOpen() const { return context_ != nullptr; }

  AVCodecContext* Context() const { return context_.get(); }
  AVFrame* Frame() const { return frame_.get(); }
  AVPacket* Packet() const { return packet_.get(); }
  FrameScaler& Scaler();

 private:
  struct FreeContext {
    void operator()(AVCodecContext* c) const;
  };
  struct FreeFrame {
    void operator()(AVFrame* f) const;
  };
  struct FreePacket {
    void operator()(AVPacket* p) const;
  };

  std::unique_ptr<AVCodecContext, FreeContext> context_;
  std::unique_ptr<AVFrame, FreeFrame> frame_;
  std::unique_ptr<AVPacket, FreePacket> packet_;
  std::unique_ptr<FrameScaler> scaler_;
};

}  // namespace video
