#include "sent_pictures.h"

#include "client/shown_frames.h"
#include "com/control_error.h"
#include "host/control_host.h"
#include "host/event_sink.h"
#include "video/codec.h"
#include "video/frame_control.h"
#include "video/frame_stamp.h"
#include "video/video_lib.h"

namespace e2e {
namespace {

struct Pictures : host::EventSink<video::_DCodecEvents> {
  SentPictures* out = nullptr;
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    const auto* h = reinterpret_cast<const video::BitmapInfoHeader*>(bmph);
    const uint64_t hash =
        client::ShownFrames::PictureHash(reinterpret_cast<const void*>(data), uint32_t(size));
    out->hashes.insert(hash);
    if (auto stamp = video::ReadStamp(*h, reinterpret_cast<const void*>(data), uint32_t(size)))
      out->by_stamp[stamp->frame_number] = hash;
  }
};

struct Frames : host::EventSink<video::_DFrameControlEvents> {
  video::_DCodec* decoder = nullptr;
  SentPictures* out = nullptr;
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    ++out->frames;
    try {
      decoder->DecodeFrame(bmph, data, size);
    } catch (const com::ComError&) {
      // the first frames of a stream may come before the decoder can read it
    }
  }
};

}  // namespace

SentPictures DecodeSentStream(const std::vector<uint8_t>& stream) {
  SentPictures out;
  auto frame_control = host::CreateControl<video::_DFrameControl>(video::kProgIdFrameControl);
  auto decoder = host::CreateControl<video::_DCodec>(video::kProgIdCodec);
  Frames frames;
  frames.decoder = decoder.get();
  frames.out = &out;
  Pictures pictures;
  pictures.out = &out;
  host::EventConnection c1 = host::Connect(frame_control, &frames);
  host::EventConnection c2 = host::Connect(decoder, &pictures);
  size_t pos = 0;
  while (pos < stream.size()) {
    const int32_t used = frame_control->Receive(
        reinterpret_cast<std::intptr_t>(stream.data() + pos), int32_t(stream.size() - pos), 0, 0);
    if (used <= 0) break;
    pos += size_t(used);
  }
  return out;
}

}  // namespace e2e
