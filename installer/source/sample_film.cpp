// sample_film: writes the short film of the installation source's component "Beispielfilm":
// three seconds of moving colour bars with a wandering box, 320 x 240 at 25 frames a second,
// Motion JPEG in an AVI file, so the sender can play it with --avi-loop on any machine.
//   sample_film OUTPUT.avi
// Runs at build time only; single-threaded.
extern "C" {
#include <libavcodec/avcodec.h>
#include <libavformat/avformat.h>
#include <libavutil/imgutils.h>
}

#include <cstdio>
#include <cstring>
#include <string>

namespace {

constexpr int kWidth = 320;
constexpr int kHeight = 240;
constexpr int kFps = 25;
constexpr int kFrames = 3 * kFps;

int Fail(const std::string& what, int error = 0) {
  char text[AV_ERROR_MAX_STRING_SIZE] = "";
  if (error) av_strerror(error, text, sizeof text);
  std::fprintf(stderr, "sample_film: %s%s%s\n", what.c_str(), error ? ": " : "", text);
  return 1;
}

// Colour bars in full-range YCbCr that move one pixel a frame, and a grey box crossing them.
void Paint(AVFrame* frame, int n) {
  static const unsigned char kBars[7][3] = {{235, 128, 128}, {210, 16, 146},  {170, 166, 16},
                                            {145, 54, 34},   {106, 202, 222}, {81, 90, 240},
                                            {41, 240, 110}};
  for (int y = 0; y < kHeight; ++y) {
    for (int x = 0; x < kWidth; ++x) {
      const int bar = ((x + n) * 7 / kWidth) % 7;
      const bool box = x / 40 == (n / 4) % 8 && y / 40 == (n / 32) % 6;
      frame->data[0][y * frame->linesize[0] + x] = box ? 128 : kBars[bar][0];
      if (x % 2 == 0 && y % 2 == 0) {
        frame->data[1][y / 2 * frame->linesize[1] + x / 2] = box ? 128 : kBars[bar][1];
        frame->data[2][y / 2 * frame->linesize[2] + x / 2] = box ? 128 : kBars[bar][2];
      }
    }
  }
}

int WritePackets(AVCodecContext* codec, AVFormatContext* format, AVStream* stream,
                 AVPacket* packet) {
  while (true) {
    const int r = avcodec_receive_packet(codec, packet);
    if (r == AVERROR(EAGAIN) || r == AVERROR_EOF) return 0;
    if (r < 0) return r;
    av_packet_rescale_ts(packet, codec->time_base, stream->time_base);
    packet->stream_index = stream->index;
    const int w = av_interleaved_write_frame(format, packet);
    if (w < 0) return w;
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 || std::strcmp(argv[1], "--help") == 0) {
    std::printf("Usage: sample_film OUTPUT.avi\nWrites a three-second Motion JPEG test film.\n");
    return argc == 2 ? 0 : 2;
  }
  const char* path = argv[1];
  AVFormatContext* format = nullptr;
  int r = avformat_alloc_output_context2(&format, nullptr, "avi", path);
  if (r < 0) return Fail("cannot prepare an AVI file", r);
  const AVCodec* encoder = avcodec_find_encoder(AV_CODEC_ID_MJPEG);
  if (!encoder) return Fail("no Motion JPEG encoder in this FFmpeg");
  AVStream* stream = avformat_new_stream(format, nullptr);
  AVCodecContext* codec = avcodec_alloc_context3(encoder);
  if (!stream || !codec) return Fail("out of memory");
  codec->width = kWidth;
  codec->height = kHeight;
  codec->time_base = AVRational{1, kFps};
  codec->framerate = AVRational{kFps, 1};
  codec->pix_fmt = AV_PIX_FMT_YUVJ420P;
  codec->flags |= AV_CODEC_FLAG_QSCALE;
  codec->global_quality = FF_QP2LAMBDA * 4;
  if (format->oformat->flags & AVFMT_GLOBALHEADER) codec->flags |= AV_CODEC_FLAG_GLOBAL_HEADER;
  if ((r = avcodec_open2(codec, encoder, nullptr)) < 0) return Fail("cannot open the encoder", r);
  if ((r = avcodec_parameters_from_context(stream->codecpar, codec)) < 0)
    return Fail("cannot describe the stream", r);
  stream->time_base = codec->time_base;
  if ((r = avio_open(&format->pb, path, AVIO_FLAG_WRITE)) < 0)
    return Fail(std::string("cannot write ") + path, r);
  if ((r = avformat_write_header(format, nullptr)) < 0) return Fail("cannot write the header", r);

  AVFrame* frame = av_frame_alloc();
  AVPacket* packet = av_packet_alloc();
  if (!frame || !packet) return Fail("out of memory");
  frame->format = codec->pix_fmt;
  frame->width = kWidth;
  frame->height = kHeight;
  if ((r = av_frame_get_buffer(frame, 0)) < 0) return Fail("out of memory", r);
  for (int n = 0; n < kFrames; ++n) {
    if ((r = av_frame_make_writable(frame)) < 0) return Fail("out of memory", r);
    Paint(frame, n);
    frame->pts = n;
    if ((r = avcodec_send_frame(codec, frame)) < 0) return Fail("cannot encode", r);
    if ((r = WritePackets(codec, format, stream, packet)) < 0) return Fail("cannot write", r);
  }
  avcodec_send_frame(codec, nullptr);
  if ((r = WritePackets(codec, format, stream, packet)) < 0) return Fail("cannot write", r);
  if ((r = av_write_trailer(format)) < 0) return Fail("cannot finish the file", r);
  if ((r = avio_closep(&format->pb)) < 0) return Fail(std::string("cannot write ") + path, r);
  av_packet_free(&packet);
  av_frame_free(&frame);
  avcodec_free_context(&codec);
  avformat_free_context(format);
  return 0;
}
