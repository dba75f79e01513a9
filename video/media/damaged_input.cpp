#include "media/damaged_input.h"

namespace video {

void DamagedInput::RefuseDamage(AVCodecContext* decoder) {
  decoder->err_recognition |= AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  decoder->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
  decoder->flags2 &= ~AV_CODEC_FLAG2_SHOW_ALL;
}

bool DamagedInput::Complete(AVCodecID codec, const uint8_t* data, size_t size) {
  if (codec != AV_CODEC_ID_MJPEG) return true;
  while (size > 0 && data[size - 1] == 0) --size;
  return size >= 4 && data[size - 2] == 0xFF && data[size - 1] == 0xD9;
}

bool DamagedInput::Intact(const AVFrame* picture) {
  return picture->decode_error_flags == 0 && !(picture->flags & AV_FRAME_FLAG_CORRUPT);
}

}  // namespace video
