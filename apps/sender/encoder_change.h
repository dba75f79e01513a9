#pragma once
// Changes of the encoder's codec, quality and key-frame interval (the CODEC command, the
// presets, the compressor dialog, --codec) that never leave the encoder worse off: a new codec
// is first tried on a spare Codec control with the format of the frames being captured, and a
// change that fails, then or at the next frame, gives back the codec, quality and key-frame
// interval that ran before. Otherwise a mistyped code would drop the stream to uncompressed
// frames that no receiver's rate carries.
//
// Thread: the user-interface thread, with the controls.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/result.h"
#include "com/com_ptr.h"
#include "video/codec.h"

namespace sender {

struct EncoderSettings {
  std::string codec;                 // empty: no compression
  std::optional<int16_t> quality;    // unset: left as it is
  std::optional<int16_t> key_frame;  // unset: what the codec change leaves
  bool operator==(const EncoderSettings&) const = default;
};

class EncoderChange {
 public:
  // `probe` is a Codec control nobody listens to; without one, changes are not tried first.
  EncoderChange(com::Ptr<video::_DCodec> encoder, com::Ptr<video::_DCodec> probe)
      : encoder_(std::move(encoder)), probe_(std::move(probe)) {}

  // What the encoder runs now.
  EncoderSettings Current();
  // The encoder runs `wanted`; or the reason why not, and the encoder runs as before.
  base::Result<void> Apply(const EncoderSettings& wanted);
  // After the compressor dialog changed the encoder from `before`: the same check.
  base::Result<void> Check(const EncoderSettings& before);
  // Whether a compressor with this code opens here.
  bool CanEncode(const std::string& fourcc);

  // The pipeline reports each raw frame it hands to the encoder, and the outcome.
  void SawFrame(std::intptr_t bmph, int32_t size);
  void Encoded() { fallback_.reset(); }
  // The encoder refused a frame: a change not yet carried by a frame is taken back. True
  // when it was.
  bool EncodeFailed();

 private:
  // Whether `wanted` can encode the captured frames, tried on the spare control.
  base::Result<void> Try(const EncoderSettings& wanted);
  static void Set(video::_DCodec& codec, const EncoderSettings& s);
  void Restore(const EncoderSettings& s);

  com::Ptr<video::_DCodec> encoder_;
  com::Ptr<video::_DCodec> probe_;
  std::vector<uint8_t> header_;  // header of the last raw frame, with its colour table
  int32_t frame_size_ = 0;
  std::optional<EncoderSettings> fallback_;  // what ran before a change no frame has carried
};

}  // namespace sender
