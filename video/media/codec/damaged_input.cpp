#include "media/codec/damaged_input.h"

#include <cstring>

extern "C" {
#include <libavutil/crc.h>
}

namespace video {
namespace {

// FF D8, then FF FE (comment), length 10 (itself and 8 bytes), "VKC1", CRC-32 big-endian.
constexpr size_t kSoi = 2;
constexpr size_t kSeal = 12;
constexpr uint8_t kSealHead[8] = {0xFF, 0xFE, 0x00, 0x0A, 'V', 'K', 'C', '1'};

uint32_t Crc(const uint8_t* data, size_t size) {
  return av_crc(av_crc_get_table(AV_CRC_32_IEEE), 0xFFFFFFFFu, data, size) ^ 0xFFFFFFFFu;
}

}  // namespace

bool DamagedInput::Seal(AVCodecID codec, const uint8_t* packet, size_t size, uint8_t* out,
                        size_t capacity, size_t& written) {
  const bool seal =
      codec == AV_CODEC_ID_MJPEG && size >= kSoi && packet[0] == 0xFF && packet[1] == 0xD8;
  written = size + (seal ? kSeal : 0);
  if (written > capacity) return false;
  if (!seal) {
    if (size > 0) std::memcpy(out, packet, size);
    return true;
  }
  std::memcpy(out, packet, kSoi);
  std::memcpy(out + kSoi, kSealHead, sizeof kSealHead);
  const uint32_t crc = Crc(packet + kSoi, size - kSoi);
  for (int i = 0; i < 4; ++i) out[kSoi + sizeof kSealHead + i] = uint8_t(crc >> (24 - 8 * i));
  std::memcpy(out + kSoi + kSeal, packet + kSoi, size - kSoi);
  return true;
}

void DamagedInput::RefuseDamage(AVCodecContext* decoder) {
  decoder->err_recognition |= AV_EF_CRCCHECK | AV_EF_BITSTREAM | AV_EF_BUFFER | AV_EF_EXPLODE;
  decoder->flags &= ~AV_CODEC_FLAG_OUTPUT_CORRUPT;
  decoder->flags2 &= ~AV_CODEC_FLAG2_SHOW_ALL;
}

bool DamagedInput::Complete(AVCodecID codec, const uint8_t* data, size_t size) {
  if (codec != AV_CODEC_ID_MJPEG) return true;
  while (size > 0 && data[size - 1] == 0) --size;
  if (size < 4 || data[size - 2] != 0xFF || data[size - 1] != 0xD9) return false;
  if (size < kSoi + kSeal || std::memcmp(data + kSoi, kSealHead, sizeof kSealHead) != 0)
    return true;
  const uint8_t* stored = data + kSoi + sizeof kSealHead;
  const uint32_t crc =
      uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 | uint32_t(stored[2]) << 8 | stored[3];
  return Crc(data + kSoi + kSeal, size - kSoi - kSeal) == crc;
}

bool DamagedInput::Intact(const AVFrame* picture) {
  return picture->decode_error_flags == 0 && !(picture->flags & AV_FRAME_FLAG_CORRUPT);
}

}  // namespace video
