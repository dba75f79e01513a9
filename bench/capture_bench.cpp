// Frames per second and CPU time per frame that the test pattern delivers through the
// VideoCapture control at 640 x 480 with PreviewRate 1: capture thread, hand-off to the
// control's thread and OnFrame. The reference, measured in the same run, is drawing the same
// frames alone; the nominal rate is the camera's 25 frames per second.
//
//   capture_bench [seconds]   (default 5)
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>

#include <QApplication>
#include <QComboBox>
#include <QDialog>
#include <QTimer>

#include "bench_root.h"
#include "com/control.h"
#include "host/event_sink.h"
#include "media/capture/capture_device.h"
#include "media/capture/capture_dialogs.h"
#include "media/capture/capture_service.h"
#include "media/capture/pattern_camera.h"
#include "media/capture/video_capture_ctrl.h"

namespace {

double CpuSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

double WallSeconds() {
  timespec ts{};
  clock_gettime(CLOCK_MONOTONIC, &ts);
  return double(ts.tv_sec) + double(ts.tv_nsec) / 1e9;
}

class CountingSink : public host::EventSink<video::_DVideoCaptureEvents> {
 public:
  void OnFrame(std::intptr_t bmph, std::intptr_t, int32_t size) override {
    ++frames;
    width = reinterpret_cast<const video::BitmapInfoHeader*>(bmph)->biWidth;
    bytes = size;
  }
  long frames = 0;
  int width = 0;
  int32_t bytes = 0;
};

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 5.0;
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  // The benchmark reads the registry and must not touch the user's.
  kit_bench::BenchRoot root;
  QApplication app(argc, argv);

  // Reference: drawing the frames alone.
  const video::BitmapInfoHeader h = video::Bgr24Header(640, 480);
  std::vector<uint8_t> buffer(h.biSizeImage);
  const int kDraws = 500;
  double cpu0 = CpuSeconds();
  for (int i = 0; i < kDraws; ++i) video::PatternCamera::Render(h, buffer.data(), uint32_t(i), 0);
  const double render_ms = (CpuSeconds() - cpu0) * 1000.0 / kDraws;

  int pattern = -1;
  for (int i = 0; i < video::CaptureService::kMaxDrivers; ++i)
    if (video::CaptureService::DriverDescription(i).value_or("") == video::kTestPatternName)
      pattern = i;
  if (pattern < 0) {
    std::fprintf(stderr, "test pattern not listed\n");
    return 1;
  }

  auto unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CVideoCaptureCtrl>());
  auto capture = unknown.As<video::_DVideoCapture>();
  unknown.As<com::IControl>()->InitNew();
  CountingSink sink;
  uint32_t cookie = 0;
  unknown.As<com::IConnectionPointContainer>()->Advise(video::_DVideoCaptureEvents::kIid, &sink,
                                                       &cookie);
  capture->SetDeviceNr(int16_t(pattern));
  capture->SetPreviewRate(1);
  capture->SetCapture(true);
  // 640 x 480 through the format dialog, answered here.
  video::CaptureDialogs::SetRunner([](QDialog& d) {
    d.findChild<QComboBox*>("sizes")->setCurrentIndex(1);
    return int(QDialog::Accepted);
  });
  capture->DlgFormat();

  // Warm up, then measure, with the event loop sleeping between frames as a program's does.
  auto run_for = [&](double s) {
    QTimer::singleShot(int(s * 1000), Qt::PreciseTimer, &app, &QCoreApplication::quit);
    app.exec();
  };
  run_for(0.5);
  const long frames0 = sink.frames;
  cpu0 = CpuSeconds();
  const double wall0 = WallSeconds();
  run_for(seconds);
  const double wall = WallSeconds() - wall0;
  const double cpu = CpuSeconds() - cpu0;
  const long frames = sink.frames - frames0;
  capture->SetCapture(false);

  if (frames == 0 || sink.width != 640) {
    std::fprintf(stderr, "no 640 x 480 frames\n");
    return 1;
  }
  const double fps = frames / wall;
  const double cpu_ms = cpu * 1000.0 / frames;
  std::printf("test pattern 640x480, PreviewRate 1, %.1f s\n", wall);
  std::printf("  frames/s:            %.2f  (ratio to 25 fps nominal: %.3f)\n", fps, fps / 25.0);
  std::printf("  CPU ms per frame:    %.3f  (whole process: capture thread, hand-off, OnFrame)\n",
              cpu_ms);
  std::printf("  reference, drawing:  %.3f ms per frame  (ratio: %.2f)\n", render_ms,
              cpu_ms / render_ms);
  std::printf("  CPU load at 25 fps:  %.1f %% of one core\n", cpu_ms * fps / 10.0);
  return 0;
}
