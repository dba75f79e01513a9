// The publisher's deadlines for a media server, on a simulated clock: the phases on their own,
// and a loopback server that accepts the connection and never answers, which is given up at
// the handshake deadline and tried again as a lost server is.
#include <chrono>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <QCoreApplication>
#include <QHostAddress>
#include <QTcpServer>
#include <QTcpSocket>

#include "base/clock.h"
#include "proxy/stream_publisher.h"
#include "proxy/stream_publisher_deadline.h"
#include "video/bitmap_info_header.h"

namespace {

using namespace std::chrono_literals;
using proxy::PublishDeadline;
using Phase = PublishDeadline::Phase;

TEST(PublishDeadlineTest, EachPhaseRunsOutAfterItsTimeAndStaysOutUntilArmedAgain) {
  struct Step {
    const char* what;
    Phase arm;  // kNone: Disarm; else Arm
    std::chrono::milliseconds after;
    bool expired;
    Phase which;
  } steps[] = {
      {"nothing armed", Phase::kNone, 60s, false, Phase::kNone},
      {"handshake in time", Phase::kHandshake, PublishDeadline::kHandshake - 1ms, false,
       Phase::kNone},
      {"handshake late", Phase::kHandshake, PublishDeadline::kHandshake, true, Phase::kHandshake},
      {"write in time", Phase::kWrite, PublishDeadline::kWriteStall - 1ms, false, Phase::kNone},
      {"write late", Phase::kWrite, PublishDeadline::kWriteStall + 1ms, true, Phase::kWrite},
  };
  for (const Step& s : steps) {
    base::SimulatedClock clock;
    PublishDeadline deadline(clock);
    if (s.arm == Phase::kNone) {
      deadline.Arm(Phase::kHandshake);
      deadline.Disarm();
    } else {
      deadline.Arm(s.arm);
    }
    clock.Advance(s.after);
    EXPECT_EQ(deadline.Expired(), s.expired) << s.what;
    EXPECT_EQ(deadline.expired(), s.which) << s.what;
    // Run out is run out, even when disarmed after; arming anew starts afresh.
    deadline.Disarm();
    EXPECT_EQ(deadline.Expired(), s.expired) << s.what;
    deadline.Arm(Phase::kWrite);
    EXPECT_FALSE(deadline.Expired()) << s.what;
  }
}

// Runs the event loop until `done`, at most `limit` of real time.
bool PumpUntil(const std::function<bool()>& done, std::chrono::seconds limit) {
  const auto end = std::chrono::steady_clock::now() + limit;
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(10ms);
  }
  return done();
}

// An H.264 key frame as the relay hands it on; its content matters to nobody who never answers.
struct KeyFrame {
  video::BitmapInfoHeader header{};
  std::vector<uint8_t> au{0,    0,    0,    1,    0x67, 0x42, 0, 0x1e, 0,    0,    0,    1,
                          0x68, 0xce, 0x3c, 0x80, 0,    0,    0, 1,    0x65, 0x88, 0x84, 0};
  KeyFrame() {
    header.biSize = sizeof header;
    header.biWidth = 320;
    header.biHeight = 240;
    header.biCompression = video::MakeFourCC('H', '2', '6', '4');
    header.biSizeImage = uint32_t(au.size());
  }
  void To(proxy::StreamPublisher& publisher) {
    publisher.OnFrame(reinterpret_cast<std::intptr_t>(&header),
                      reinterpret_cast<std::intptr_t>(au.data()), int32_t(au.size()));
  }
};

TEST(StreamPublisherTest, AServerThatAcceptsAndNeverAnswersIsGivenUpAtTheHandshakeDeadline) {
  QTcpServer server;
  ASSERT_TRUE(server.listen(QHostAddress::LocalHost, 0));
  std::vector<std::unique_ptr<QTcpSocket>> accepted;  // held open, never written to
  QObject::connect(&server, &QTcpServer::newConnection, [&] {
    while (QTcpSocket* s = server.nextPendingConnection()) accepted.emplace_back(s);
  });
  base::SimulatedClock clock;
  std::vector<std::string> reports;
  proxy::StreamPublisher publisher(
      "rtmp://127.0.0.1:" + std::to_string(server.serverPort()) + "/live/kit",
      [] { return com::Ptr<video::_DCodec>(); }, clock);
  publisher.on_report = [&](const std::string& text) { reports.push_back(text); };
  KeyFrame key;

  const std::string why = "Server antwortet nicht binnen 5 s";
  for (const int retry_s : {1, 2}) {
    const size_t connections = accepted.size();
    // A key frame starts each attempt (the queue is emptied before a new one).
    ASSERT_TRUE(PumpUntil(
        [&] {
          key.To(publisher);
          return accepted.size() > connections;
        },
        20s))
        << "no connection";
    // Nothing happens while the handshake is within its time ...
    const size_t before = reports.size();
    clock.Advance(PublishDeadline::kHandshake - 1s);
    PumpUntil([] { return false; }, 1s);
    EXPECT_EQ(reports.size(), before);
    // ... and once it is over, the attempt ends, said so, and is tried again later.
    clock.Advance(2s);
    ASSERT_TRUE(PumpUntil([&] { return reports.size() > before; }, 20s)) << "no report";
    EXPECT_EQ(reports.back(), "Veröffentlichung unterbrochen (" + why + "), neuer Versuch in " +
                                  std::to_string(retry_s) + " s");
  }
}

}  // namespace
