// Throughput of FrameControl's SendFrame and Receive on 1 MB frames, as a ratio to memcpy of
// the same bytes measured in the same run. Receive copies each payload byte once and looks at
// each byte once; the goal is at least 0.3 x memcpy.
//
//   frame_control_bench [iterations]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include <QApplication>

#include "bench_root.h"
#include "com/control.h"
#include "host/event_sink.h"
#include "net/frame_control_ctrl.h"
#include "video/bitmap_info_header.h"

namespace {

using Clock = std::chrono::steady_clock;
using Bytes = std::vector<uint8_t>;

constexpr size_t kFrameBytes = 1000000;  // the largest frame a receiver accepts
constexpr size_t kDataBytes = kFrameBytes - sizeof(video::BitmapInfoHeader);

struct Sink : host::EventSink<video::_DFrameControlEvents> {
  Bytes* wire = nullptr;  // where ReadyToSend chunks go, when collecting
  size_t sent = 0;
  int frames = 0;
  void ReadyToSend(std::intptr_t data, int32_t size) override {
    sent += size_t(size);
    if (wire)
      wire->insert(wire->end(), reinterpret_cast<const uint8_t*>(data),
                   reinterpret_cast<const uint8_t*>(data) + size);
  }
  void OnFrame(std::intptr_t, std::intptr_t, int32_t) override { ++frames; }
};

// Seconds per call of fn, best of `iterations` runs.
double Best(int iterations, const std::function<void()>& fn) {
  double best = 1e9;
  for (int i = 0; i < iterations; ++i) {
    const auto start = Clock::now();
    fn();
    best = std::min(best, std::chrono::duration<double>(Clock::now() - start).count());
  }
  return best;
}

Bytes Payload(const char* kind) {
  Bytes data(kDataBytes);
  std::mt19937 rng(7);
  for (auto& b : data) b = uint8_t(rng());
  if (std::strcmp(kind, "no FE") == 0) {
    for (auto& b : data)
      if (b == 0xFE) b = 0x11;
  } else if (std::strcmp(kind, "marker every 256 B") == 0) {
    for (size_t i = 0; i + 5 <= data.size(); i += 256)
      std::memcpy(&data[i], "\xFE\xD5\x34\x21\x00", 5);
  }
  return data;
}

}  // namespace

int main(int argc, char** argv) {
  kit_bench::BenchRoot root;  // never the user's system root
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  QApplication app(argc, argv);
  const int iterations = argc > 1 ? std::max(1, std::atoi(argv[1])) : 50;

  auto unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CFrameControlCtrl>());
  auto ctrl = unknown.As<video::_DFrameControl>();
  unknown.As<com::IControl>()->InitNew();
  Sink sink;
  auto connection = host::Connect(ctrl, &sink);

  video::BitmapInfoHeader header;
  header.biWidth = 640, header.biHeight = 480, header.biBitCount = 24;
  header.biCompression = video::MakeFourCC('H', '2', '6', '4');
  header.biSizeImage = uint32_t(kDataBytes);

  Bytes src(kFrameBytes, 1), dst(kFrameBytes, 2);
  const double memcpy_s = Best(iterations, [&] {
    std::memcpy(dst.data(), src.data(), src.size());
    asm volatile("" ::"r"(dst.data()) : "memory");
  });
  const double memcpy_mbs = kFrameBytes / memcpy_s / 1e6;
  std::printf("memcpy of %zu bytes: %.0f MB/s (reference)\n", kFrameBytes, memcpy_mbs);
  std::printf("%-22s %10s %10s %14s %10s %14s\n", "payload", "stuffing", "SendFrame", "x memcpy",
              "Receive", "x memcpy");

  bool goal_met = true;
  for (const char* kind : {"no FE", "random bytes", "marker every 256 B"}) {
    const Bytes data = Payload(kind);
    Bytes wire;
    sink.wire = &wire;
    ctrl->SendFrame(std::intptr_t(&header), std::intptr_t(data.data()), int32_t(data.size()));
    sink.wire = nullptr;
    const size_t stuffing = wire.size() - 9 - kFrameBytes;

    const double send_s = Best(iterations, [&] {
      ctrl->SendFrame(std::intptr_t(&header), std::intptr_t(data.data()), int32_t(data.size()));
    });
    // The received bytes in two pieces, as a ring buffer that wrapped in the middle hands them.
    const size_t split = wire.size() / 2;
    const int before = sink.frames;
    const double receive_s = Best(iterations, [&] {
      ctrl->Receive(std::intptr_t(wire.data()), int32_t(split), std::intptr_t(wire.data() + split),
                    int32_t(wire.size() - split));
    });
    if (sink.frames - before != iterations) {
      std::printf("%s: frames lost\n", kind);
      return 1;
    }
    const double send_mbs = kFrameBytes / send_s / 1e6;
    const double receive_mbs = kFrameBytes / receive_s / 1e6;
    std::printf("%-22s %10zu %8.0f MB/s %12.2f x %6.0f MB/s %12.2f x\n", kind, stuffing, send_mbs,
                send_mbs / memcpy_mbs, receive_mbs, receive_mbs / memcpy_mbs);
    goal_met = goal_met && receive_mbs / memcpy_mbs >= 0.3;
  }
  std::printf("goal Receive >= 0.3 x memcpy: %s\n", goal_met ? "met" : "NOT met");
  return 0;
}
