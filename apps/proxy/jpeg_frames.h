#pragma once
// JPEG pictures of the relayed frames, for viewers that read no other codec (browsers). MJPG
// frames go out as they came: JPEG readers skip the comment segment that seals them. Frames
// of other codecs are decompressed by one Codec control and compressed again as MJPG by a
// second, at most one picture per relayed frame.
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

class JpegFrames {
 public:
  using CodecFactory = std::function<com::Ptr<video::_DCodec>()>;

  // `make_codec` is asked for the two Codec controls when the first frame needs them.
  explicit JpegFrames(CodecFactory make_codec);
  ~JpegFrames();
  JpegFrames(const JpegFrames&) = delete;
  JpegFrames& operator=(const JpegFrames&) = delete;

  // One relayed frame. With `wanted`, its JPEG picture, valid until the next call; empty when
  // there is none (not wanted, a damaged frame, a decoder waiting for its key frame, no Codec
  // control). Frames of temporal codecs must all come here, wanted or not, so that the
  // decoder keeps up.
  std::span<const uint8_t> Convert(std::intptr_t bmph, std::intptr_t data, int32_t size,
                                   bool wanted);

  // JPEG quality of the pictures made here (the Codec control's Quality, 0..10000).
  static constexpr int16_t kQuality = 7500;

 private:
  struct DecodedSink : host::EventSink<video::_DCodecEvents> {
    JpegFrames* owner = nullptr;
    void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
      owner->Encode(bmph, data, size);
    }
  };
  struct EncodedSink : host::EventSink<video::_DCodecEvents> {
    JpegFrames* owner = nullptr;
    void OnFrame(std::intptr_t, std::intptr_t data, int32_t size) override {
      owner->Keep(reinterpret_cast<const uint8_t*>(data), size);
    }
  };

  bool MakeCodecs();
  void Encode(std::intptr_t bmph, std::intptr_t data, int32_t size);
  void Keep(const uint8_t* data, int32_t size);

  CodecFactory make_codec_;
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
