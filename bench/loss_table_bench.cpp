// Delivered frames and the client's Lost count against datagram loss: a sender on the test
// pattern (MJPG), a relay in this process that drops a share of 1400-byte datagrams, and a
// client. Each row runs the same time; the delivered fraction is also given as a ratio to the
// lossless row measured in the same run, and beside the share of frames whose datagrams all
// arrived (each frame spans about `pieces/frame` datagrams and needs all of them).
//
//   loss_table_bench [seconds per row]
#include <QApplication>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "e2e/client_e2e_support.h"
#include "e2e/lossy_relay.h"
#include "e2e/sent_pictures.h"
#include "support/temp_system_root.h"

int main(int argc, char** argv) {
  setenv("QT_QPA_PLATFORM", "offscreen", 0);
  setenv("KIT_BUILD_DIR", KIT_BUILD_DIR, 0);
  const int seconds = argc > 1 ? std::max(2, std::atoi(argv[1])) : 8;
  QApplication app(argc, argv);
  kit_test::TempSystemRoot root;
  try {
    e2e::RegisterVideoLibrary();
    const int sender_port = e2e::FreePorts(1);
    e2e::KitProcess sender("sender",
                           {"--device", std::to_string(e2e::TestPatternDevice()), "--codec", "MJPG",
                            "--quality", "5000", "--stats", "--port", std::to_string(sender_port)});
    if (!e2e::WaitForCodecReport(sender_port, std::chrono::seconds(20))) {
      std::fprintf(stderr, "loss_table_bench: the sender did not come up\n");
      return 1;
    }
    std::printf(
        "loss  sent  shown  delivered  vs-lossless  lost  pieces/frame  all-pieces-arrived\n");
    double lossless = 0;
    for (double loss : {0.0, 0.01, 0.05, 0.10}) {
      const int relay_port = e2e::FreePorts(2);
      e2e::LossyRelay relay(sender_port, relay_port, relay_port + 1, "20000000", {loss, 0, 0, 1400},
                            7);
      e2e::KitProcess client(
          "client", {"--connect", "127.0.0.1:" + std::to_string(relay_port + 1), "--rate",
                     "20000000", "--stats", "--first-port", std::to_string(e2e::FreePorts(2))});
      if (!client.WaitLine(e2e::ShownAtLeast(1), std::chrono::seconds(30))) {
        std::fprintf(stderr, "loss_table_bench: no frames at %.0f %% loss\n", loss * 100);
        return 1;
      }
      std::this_thread::sleep_for(std::chrono::seconds(seconds));
      relay.Stop();
      std::this_thread::sleep_for(std::chrono::milliseconds(2500));  // the last stats line
      const e2e::SentPictures sent = e2e::DecodeSentStream(relay.SentStream());
      std::string last;
      for (const std::string& l : client.Lines())
        if (e2e::Field(l, "frames")) last = l;
      const int64_t shown = e2e::Number(last, "frames").value_or(0);
      const std::string status = e2e::Field(last, "status").value_or("");
      const size_t comma = status.find(", ");
      const long lost = comma == std::string::npos ? 0 : std::atol(status.c_str() + comma + 2);
      const double delivered = sent.frames ? double(shown) / double(sent.frames) : 0;
      if (loss == 0) lossless = delivered;
      const double pieces = sent.frames ? double(relay.pieces()) / double(sent.frames) : 0;
      std::printf("%3.0f%%  %4lld  %5lld  %9.3f  %11.3f  %4ld  %12.2f  %18.3f\n", loss * 100,
                  static_cast<long long>(sent.frames), static_cast<long long>(shown), delivered,
                  lossless > 0 ? delivered / lossless : 0, lost, pieces,
                  std::pow(1 - loss, pieces));
      std::fflush(stdout);
    }
  } catch (const std::exception& e) {
    std::fprintf(stderr, "loss_table_bench: %s\n", e.what());
    return 1;
  }
  return 0;
}
