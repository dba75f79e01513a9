#pragma once
// The relayed frames in one codec, for those that read no other: JPEG for browsers, H.264
// for media servers. Frames already in that codec go out as they came (MJPG: JPEG readers skip
// the comment segment that seals them). Frames of other codecs are decompressed by one Codec
// control and compressed again by a second, at most one frame out per relayed frame.
//
// Thread: the GUI thread, the Codec controls' thread.

#include <cstdint>
#include <functional>
#include <span>
#include <vector>

#include "com/com_ptr.h"
#include "host/event_sink.h"
#include "video/codec.h"

namespace proxy {

class FrameRecoder {
 public:
  using CodecFactory = std::function<com::Ptr<video::_DCodec>()>;

  // `make_codec` is asked for the two Codec controls when the first frame needs them; the
  // compressor is `fourcc` ("MJPG", "H264") at `quality` (0..10000) with a key frame every
  // `key_frame` frames.
  FrameRecoder(CodecFactory make_codec, const char* fourcc, int16_t quality, int16_t key_frame);
  ~FrameRecoder();
  FrameRecoder(const FrameRecoder&) = delete;
  FrameRecoder& operator=(const FrameRecoder&) = delete;

  // One relayed frame. With `wanted`, the frame in the codec, valid until the next call; empty
  // when there is none (not wanted, a damaged frame, a decoder waiting for its key frame, no
  // Codec control). Frames of temporal codecs must all come here, wanted or not, so that the
  // decoder keeps up.
  std::span<const uint8_t> Convert(std::intptr_t bmph, std::intptr_t data, int32_t size,
                                   bool wanted);

  // JPEG quality of the browser view's pictures.
  static constexpr int16_t kJpegQuality = 7500;

 private:
  struct DecodedSink : host::EventSink<video::_DCodecEvents> {
    FrameRecoder* owner = nullptr;
    void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
      owner->Encode(bmph, data, size);
    }
  };
  struct EncodedSink : host::EventSink<video::_DCodecEvents> {
    FrameRecoder* owner = nullptr;
    void OnFrame(std::intptr_t, std::intptr_t data, int32_t size) override {
      owner->Keep(reinterpret_cast<const uint8_t*>(data), size);
    }
  };

  bool MakeCodecs();
  void Encode(std::intptr_t bmph, std::intptr_t data, int32_t size);
  void Keep(const uint8_t* data, int32_t size);

  CodecFactory make_codec_;
  const uint32_t fourcc_;
  const int16_t quality_;
  const int16_t key_frame_;
  bool codecs_failed_ = false;
  bool encode_ = false;  // the frame being decoded is wanted
  com::Ptr<video::_DCodec> decoder_;
  com::Ptr<video::_DCodec> encoder_;
  DecodedSink decoded_sink_;
  EncodedSink encoded_sink_;
  std::vector<host::EventConnection> connections_;  // end before the sinks and controls
  std::vector<uint8_t> picture_;
};

// The JPEG inside an MJPG frame: from its start marker to its end marker, without the zero
// bytes a frame may be padded with; empty when the bytes are no complete JPEG.
std::span<const uint8_t> JpegOf(const uint8_t* data, size_t size);

}  // namespace proxy
