#include "media/codec/damaged_input.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

extern "C" {
#include <libavutil/crc.h>
#include <libavutil/imgutils.h>
#include <libavutil/pixdesc.h>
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

bool CompleteJpeg(const uint8_t* data, size_t size) {
  while (size > 0 && data[size - 1] == 0) --size;
  if (size < 4 || data[size - 2] != 0xFF || data[size - 1] != 0xD9) return false;
  if (size < kSoi + kSeal || std::memcmp(data + kSoi, kSealHead, sizeof kSealHead) != 0)
    return true;
  const uint8_t* stored = data + kSoi + sizeof kSealHead;
  const uint32_t crc =
      uint32_t(stored[0]) << 24 | uint32_t(stored[1]) << 16 | uint32_t(stored[2]) << 8 | stored[3];
  return Crc(data + kSoi + kSeal, size - kSoi - kSeal) == crc;
}

// The blocks, and after them at most the two zero bytes of the end code.
bool CompleteMsVideo1(const AVCodecContext* c, const uint8_t* data, size_t size) {
  const int bits = c->bits_per_coded_sample == 8 ? 8 : 16;
  const std::optional<size_t> length =
      DamagedInput::MsVideo1Length(c->width, c->height, bits, data, size);
  if (!length) return false;
  const size_t rest = size - *length;
  return rest == 0 || (rest == 2 && data[*length] == 0 && data[*length + 1] == 0);
}

// Every pixel costs at least one bit of Huffman code, and the stream is read in 32-bit words.
bool CompleteHuffyuv(const AVCodecContext* c, size_t size) {
  return size % 4 == 0 && uint64_t(size) * 8 >= uint64_t(c->width) * uint64_t(c->height);
}

// Whole rows, packed or padded to 32-bit words as DIBs are.
bool CompleteRaw(const AVCodecContext* c, size_t size) {
  const AVPixFmtDescriptor* format = av_pix_fmt_desc_get(c->pix_fmt);
  // Palettised raw frames may or may not bring their palette along.
  if (!format || (format->flags & AV_PIX_FMT_FLAG_PAL)) return true;
  for (int align : {1, 4})
    if (av_image_get_buffer_size(c->pix_fmt, c->width, c->height, align) == int64_t(size))
      return true;
  return false;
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

bool DamagedInput::Complete(const AVCodecContext* decoder, const uint8_t* data, size_t size) {
  switch (decoder->codec_id) {
    case AV_CODEC_ID_MJPEG:
      return CompleteJpeg(data, size);
    case AV_CODEC_ID_MSVIDEO1:
      return CompleteMsVideo1(decoder, data, size);
    case AV_CODEC_ID_HUFFYUV:
    case AV_CODEC_ID_FFVHUFF:
      return CompleteHuffyuv(decoder, size);
    case AV_CODEC_ID_RAWVIDEO:
      return CompleteRaw(decoder, size);
    default:
      return true;
  }
}

bool DamagedInput::Intact(const AVFrame* picture) {
  return picture->decode_error_flags == 0 && !(picture->flags & AV_FRAME_FLAG_CORRUPT);
}

std::optional<size_t> DamagedInput::MsVideo1Length(int width, int height, int bits,
                                                   const uint8_t* data, size_t size) {
  // Each block opens with two bytes: a skip count (high byte 0x84 to 0x87), one colour (high
  // bit set), or the flags of a two- or eight-colour block whose colours follow.
  const int64_t blocks = int64_t(std::max(width, 0) / 4) * (std::abs(int64_t(height)) / 4);
  int64_t coded = 0;
  size_t pos = 0;
  auto take = [&](size_t n) {
    if (size - pos < n) return false;
    pos += n;
    return true;
  };
  while (coded < blocks) {
    if (!take(2)) return std::nullopt;
    const uint8_t low = data[pos - 2], high = data[pos - 1];
    if ((high & 0xFC) == 0x84) {
      const int64_t skipped = int64_t(high - 0x84) << 8 | low;
      if (skipped == 0 || coded + skipped > blocks) return std::nullopt;
      coded += skipped;
      continue;
    }
    ++coded;
    if (high >= 0x80 && (bits != 8 || high < 0x90)) continue;  // one colour
    if (bits == 8) {
      if (!take(high < 0x80 ? 2 : 8)) return std::nullopt;
    } else {
      if (!take(4)) return std::nullopt;
      if ((data[pos - 3] & 0x80) && !take(12)) return std::nullopt;  // eight colours
    }
  }
  return pos;
}

}  // namespace video
