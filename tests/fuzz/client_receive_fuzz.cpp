// The client's whole receive path meets what the network brings: the bytes go to FrameControl1
// of a real client window, whose frames go through its Decoder to VideoShow1 and the window's
// layout, wired as the program wires them. The input is either a raw stream, or one frame built
// from it (any size claim, uncompressed or a damaged MJPG frame) followed by an honest one.
// Nothing may crash, allocate for a claimed size, or give the window a size no frame could.
#include <QApplication>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "client/main_window.h"
#include "com/control.h"
#include "com/control_base.h"
#include "common/user_dialogs.h"
#include "frame/frame_rules.h"
#include "host/control_site.h"
#include "media/codec/codec_ctrl.h"
#include "media/codec/frame_compressor.h"
#include "media/show/video_show_ctrl.h"
#include "net/constant_rate_ctrl.h"
#include "net/frame_control_ctrl.h"
#include "net/frame_writer.h"
#include "video/bitmap_info_header.h"

namespace {

class NoDialogs : public apps::UserDialogs {
 public:
  apps::MsgResult MessageBox(const std::string&, const std::string&, apps::MsgButtons,
                             apps::MsgIcon, int) override {
    return apps::MsgResult::kOk;
  }
  std::string InputBox(const std::string&, const std::string&, const std::string&) override {
    return {};
  }
};

template <class C, class I>
com::Ptr<I> Make() {
  auto unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<C>());
  unknown.template As<com::IControl>()->InitNew();
  return unknown.template As<I>();
}

struct Client {
  Client() {
    if (!QCoreApplication::instance()) {
      setenv("QT_QPA_PLATFORM", "offscreen", 0);
      static int argc = 1;
      static char name[] = "client_receive_fuzz";
      static char* argv[] = {name, nullptr};
      new QApplication(argc, argv);  // lives as long as the process
    }
    client::ClientControls c;
    c.constant_rate = Make<video::CConstantRateCtrl, video::_DConstantRate>();
    c.constant_rate->SetType(1);  // TCP: no acknowledgement goes out
    c.frame_control = Make<video::CFrameControlCtrl, video::_DFrameControl>();
    c.decoder = Make<video::CCodecCtrl, video::_DCodec>();
    c.video_show = Make<video::CVideoShowCtrl, video::_DVideoShow>();
    frame_control = c.frame_control;
    window = std::make_unique<client::MainWindow>(c, dialogs);
    window->show();
  }
  NoDialogs dialogs;
  com::Ptr<video::_DFrameControl> frame_control;
  std::unique_ptr<client::MainWindow> window;
};

Client& TheClient() {
  static Client* client = new Client;  // one window for every input, as one stream
  return *client;
}

// A small real MJPG frame, the seed of the damaged ones.
const std::vector<uint8_t>& RealMjpeg(video::BitmapInfoHeader& format) {
  static video::BitmapInfoHeader fmt;
  static const std::vector<uint8_t> bytes = [] {
    auto compressor = video::FrameCompressor::Open(video::MakeFourCC('M', 'J', 'P', 'G'), 7500, 1);
    video::BitmapInfoHeader h;
    h.biWidth = 48;
    h.biHeight = 32;
    h.biBitCount = 24;
    std::vector<uint8_t> pixels(48 * 3 * 32);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 7);
    if (!compressor || compressor->Compress(&h, pixels.data()) != 0) std::abort();
    std::memcpy(&fmt, compressor->format(), sizeof fmt);
    return std::vector<uint8_t>(compressor->data(), compressor->data() + compressor->size());
  }();
  format = fmt;
  return bytes;
}

struct Wire : video::FrameWriter::Sink {
  std::vector<uint8_t> bytes;
  void Chunk(const uint8_t* data, int32_t size) override {
    bytes.insert(bytes.end(), data, data + size);
  }
};

void Frame(Wire& wire, const video::BitmapInfoHeader& h, const std::vector<uint8_t>& data) {
  video::FrameWriter::Write(reinterpret_cast<const uint8_t*>(&h), sizeof h, data.data(),
                            uint32_t(data.size()), wire);
}

constexpr int32_t kSides[] = {1, 2, 48, 32, 8192, 8193, 16384, 65536, INT32_MAX, INT32_MIN, -32, 0};
constexpr uint16_t kBits[] = {8, 16, 24, 32, 0, 1, 4, 12, 33, 0xFFFF};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 8) return 0;
  Client& client = TheClient();
  Wire wire;
  const uint8_t mode = data[0] % 3;
  if (mode == 0) {
    wire.bytes.assign(data + 1, data + size);
  } else {
    video::BitmapInfoHeader h;
    std::vector<uint8_t> payload;
    if (mode == 1) {  // any claim, uncompressed
      h.biWidth = kSides[data[1] % std::size(kSides)];
      h.biHeight = kSides[data[2] % std::size(kSides)];
      h.biBitCount = kBits[data[3] % std::size(kBits)];
      payload.assign(data + 8, data + size);
      if (data[4] & 1) {  // bring what the header claims, when that is small
        const uint64_t claimed = video::FrameDataSize(h);
        if (claimed <= (1u << 20)) payload.resize(size_t(claimed), data[5]);
      }
    } else {  // a real MJPG frame with bytes changed, cut, or a size claim beside it
      const std::vector<uint8_t>& real = RealMjpeg(h);
      payload = real;
      for (size_t i = 8; i + 1 < size; i += 2)
        payload[data[i] * 7919u % payload.size()] ^= data[i + 1];
      if (data[4] & 1) payload.resize(payload.size() * data[5] / 256);
      if (data[4] & 2) h.biWidth = kSides[data[1] % std::size(kSides)];
      if (data[4] & 4) h.biHeight = kSides[data[2] % std::size(kSides)];
      h.biSizeImage = uint32_t(payload.size());
    }
    Frame(wire, h, payload);
  }
  // An honest frame behind it, which must come through whatever came before.
  video::BitmapInfoHeader honest;
  honest.biWidth = 16;
  honest.biHeight = 8;
  honest.biBitCount = 24;
  Frame(wire, honest, std::vector<uint8_t>(16 * 3 * 8, data[size - 1]));

  // In pieces, as ConstantRate1 presents its ring buffer: the unused rest comes again.
  std::vector<uint8_t> pending;
  size_t pos = 0;
  const size_t step = 64 + data[6] * 16u;
  while (pos < wire.bytes.size()) {
    const size_t n = std::min(step, wire.bytes.size() - pos);
    pending.insert(pending.end(), wire.bytes.begin() + pos, wire.bytes.begin() + pos + n);
    pos += n;
    const size_t split = pending.size() * data[7] / 256;
    const int32_t used = client.frame_control->Receive(
        reinterpret_cast<std::intptr_t>(pending.data()), int32_t(split),
        reinterpret_cast<std::intptr_t>(pending.data() + split), int32_t(pending.size() - split));
    if (used < 0 || size_t(used) > pending.size()) __builtin_trap();
    pending.erase(pending.begin(), pending.begin() + used);
  }
  // The picture is never larger than a frame may be.
  const QWidget* picture = client.window->video_show_site()->control_window();
  if (picture &&
      (picture->width() > video::kMaxFrameSide || picture->height() > video::kMaxFrameSide))
    __builtin_trap();
  return 0;
}
