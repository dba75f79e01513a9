#include "media/codec/ffmpeg_codec_driver.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/log.h>
}

#include "media/codec/ffmpeg_codec.h"
#include "media/codec/ffmpeg_encoder_options.h"
#include "media/codec/four_cc.h"

namespace video {
namespace {

const AVCodecTag* const* RiffTags() {
  static const AVCodecTag* const tags[] = {avformat_get_riff_video_tags(), nullptr};
  return tags;
}

// The decoder for a code, trying the code as given and in upper and lower case.
const AVCodec* DecoderFor(uint32_t fourcc) {
  for (uint32_t code : {fourcc, UpperFourCC(fourcc), FoldFourCC(fourcc)}) {
    const AVCodecID id = av_codec_get_id(RiffTags(), code);
    if (id == AV_CODEC_ID_NONE) continue;
    if (const AVCodec* codec = avcodec_find_decoder(id)) return codec;
  }
  return nullptr;
}

const AVCodec* EncoderFor(const FfmpegEncoderEntry& entry) {
  const AVCodec* codec = avcodec_find_encoder_by_name(entry.encoder);
  // The table and libavformat must agree on what the code means.
  if (!codec || av_codec_get_id(RiffTags(), entry.fourcc) != codec->id) return nullptr;
  return codec;
}

const FfmpegEncoderEntry* EntryFor(uint32_t fourcc) {
  for (const auto& entry : FfmpegEncoders())
    if (SameFourCC(entry.fourcc, fourcc)) return &entry;
  return nullptr;
}

std::string DecoderDescription(const AVCodec* codec) {
  return std::string(codec->long_name ? codec->long_name : codec->name);
}

}  // namespace

FfmpegCodecDriver::FfmpegCodecDriver() {
  // Encoders such as libx264 report their set-up at info level; a control library keeps the
  // host's standard error for real problems.
  if (av_log_get_level() > AV_LOG_ERROR) av_log_set_level(AV_LOG_ERROR);
}

std::vector<CodecInfo> FfmpegCodecDriver::Codecs() {
  std::vector<CodecInfo> out;
  for (const auto& entry : FfmpegEncoders()) {
    const AVCodec* encoder = EncoderFor(entry);
    if (!encoder) continue;
    out.push_back(FfmpegCodec(entry, encoder, DecoderFor(entry.fourcc)).Info());
  }
  // Every other decoder under its first RIFF code.
  void* it = nullptr;
  while (const AVCodec* codec = av_codec_iterate(&it)) {
    if (codec->type != AVMEDIA_TYPE_VIDEO || !av_codec_is_decoder(codec)) continue;
    const unsigned tag = av_codec_get_tag(RiffTags(), codec->id);
    if (tag == 0 || avcodec_find_decoder(codec->id) != codec) continue;
    bool known = false;
    for (const CodecInfo& info : out) known = known || SameFourCC(info.fourcc, tag);
    if (known) continue;
    CodecInfo info;
    info.fourcc = tag;
    info.name = codec->name;
    info.description = DecoderDescription(codec);
    info.can_decompress = true;
    out.push_back(std::move(info));
  }
  return out;
}

std::unique_ptr<CodecInstance> FfmpegCodecDriver::Open(uint32_t fourcc, CodecMode mode) {
  if (mode == CodecMode::kCompress) {
    const FfmpegEncoderEntry* entry = EntryFor(fourcc);
    if (!entry) return nullptr;
    const AVCodec* encoder = EncoderFor(*entry);
    if (!encoder) return nullptr;
    return std::make_unique<FfmpegCodec>(*entry, encoder, DecoderFor(fourcc));
  }
  const AVCodec* decoder = DecoderFor(fourcc);
  if (!decoder) return nullptr;
  return std::make_unique<FfmpegCodec>(fourcc, decoder);
}

std::unique_ptr<CodecInstance> FfmpegCodecDriver::LocateDecompressor(
    const BitmapInfoHeader* input) {
  if (input->biCompression == kBiRgb || input->biCompression == kBiBitfields) return nullptr;
  auto codec = Open(input->biCompression, CodecMode::kDecompress);
  if (!codec || codec->DecompressQuery(input, nullptr) != kIcErrOk) return nullptr;
  return codec;
}

}  // namespace video
