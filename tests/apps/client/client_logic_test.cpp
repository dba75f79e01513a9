// The receiving window's behaviour, driven without widgets through fakes of the controls.
#include <algorithm>
#include <atomic>
#include <chrono>
#include <functional>
#include <thread>

#include <gtest/gtest.h>

#include "apps/common/fake_controls.h"
#include "apps/common/scripted_user_dialogs.h"
#include "client/client_event_sinks.h"
#include "client/main_logic.h"
#include "client/receive_statistics.h"
#include "common/server_address.h"

namespace {

using client::CodecFields;
using client::ConnectFields;
using fakes::PortTable;

// One client: its controls as fakes, and the logic of its window.
struct FakeClient {
  explicit FakeClient(ScriptedUserDialogs& dialogs, PortTable* ports = nullptr) {
    rate = fakes::Make<fakes::FakeConstantRate>();
    rate->ports = ports;
    command = fakes::Make<fakes::FakeCommand>();
    frame = fakes::Make<fakes::FakeFrameControl>();
    decoder = fakes::Make<fakes::FakeCodec>();
    show = fakes::Make<fakes::FakeVideoShow>();
    client::ClientControls c;
    c.constant_rate = com::Ptr<video::_DConstantRate>(rate.get());
    c.command = com::Ptr<video::_DCommand>(command.get());
    c.frame_control = com::Ptr<video::_DFrameControl>(frame.get());
    c.decoder = com::Ptr<video::_DCodec>(decoder.get());
    c.video_show = com::Ptr<video::_DVideoShow>(show.get());
    logic = std::make_unique<client::MainLogic>(c, dialogs);
    sinks = std::make_unique<client::ClientEventSinks>(c, *logic);
  }

  com::Ptr<fakes::FakeConstantRate> rate;
  com::Ptr<fakes::FakeCommand> command;
  com::Ptr<fakes::FakeFrameControl> frame;
  com::Ptr<fakes::FakeCodec> decoder;
  com::Ptr<fakes::FakeVideoShow> show;
  std::unique_ptr<client::MainLogic> logic;
  std::unique_ptr<client::ClientEventSinks> sinks;
};

// Declaration order matters here: client_ is initialised from dialogs_ and ports_, so both must
// stand above it. They are then also destroyed after it.
class ClientLogicTest : public ::testing::Test {
 protected:
  ScriptedUserDialogs dialogs_;
  PortTable ports_;
  FakeClient client_{dialogs_, &ports_};

  // Returns the texts in the order the boxes were asked. Comparing the whole vector therefore
  // checks the number of boxes as well as their wording.
  std::vector<std::string> BoxTexts() const {
    std::vector<std::string> out;
    for (const AskedBox& b : dialogs_.asked) out.push_back(b.text);
    return out;
  }
  // Frames as FrameControl1 raises them, each one decoded and drawn.
  void Frames(int n) {
    // Every frame carries the same arguments, because the tests using this helper count frames and
    // do not look at their content.
    for (int i = 0; i < n; ++i) client_.frame->RaiseFrame(0, 0, 100);
  }
};

// The host loses its surrounding blanks, and the number is read up to the first character that
// does not belong to it, so "2000x" gives 2000. The port has three distinct outcomes: a missing or
// unreadable number after the colon is 0, a missing colon is 2000, and a number that does not fit
// is nullopt. A caller can thus tell a refused port from a port of 0.
TEST(ServerAddressTest, SplitsAtTheFirstColon) {
  struct Case {
    const char* text;
    const char* host;
    std::optional<int16_t> port;
  } cases[] = {
      {"localhost:2000", "localhost", 2000},
      {"  rechner1 :2200", "rechner1", 2200},
      {"host: 3000", "host", 3000},  // blanks before the number are skipped
      {"host:", "host", 0},          // no number reads as 0
      {"host:abc", "host", 0},
      {"a:12:34", "a", 12},  // the number ends at the second colon
      {":2200", "", 2200},
      {"10.0.0.7:2000x", "10.0.0.7", 2000},
      {"host:99999", "host", std::nullopt},  // beyond 16 bits: refused, not wrapped
      {"host:-5", "host", -5},
      // Without a colon the whole text is the host, and the port is 2000.
      {"sender.example", "sender.example", 2000},
      {" spaced ", "spaced", 2000},
      {"", "", 2000},
  };
  for (const Case& c : cases) {
    const apps::ServerAddress a = apps::ParseServerAddress(c.text);
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
  }
}

// IPv6 hosts: bracketed where a port follows, bare when alone; a bad bracket says what is
// wrong and takes nothing.
TEST(ServerAddressTest, ReadsIPv6HostsAndNamesBadBrackets) {
  struct Case {
    const char* text;
    const char* host;
    std::optional<int16_t> port;
    const char* error;
  } cases[] = {
      {"host", "host", 2000, ""},
      {"host:2200", "host", 2200, ""},
      {"[::1]", "::1", 2000, ""},
      {"[::1]:2000", "::1", 2000, ""},
      {" [fe80::1] : 2200 ", "fe80::1", 2200, ""},
      {"[::1]:99999", "::1", std::nullopt, ""},  // refused as a port beyond 16 bits
      {"::1", "::1", 2000, ""},                  // one address: all host
      {"2001:db8::7", "2001:db8::7", 2000, ""},
      {"[::ffff:10.0.0.7]:2000", "::ffff:10.0.0.7", 2000, ""},
      {"fe80::1%eth0", "fe80::1%eth0", 2000, ""},  // link-local, with its interface
      {"[fe80::1%2]:2200", "fe80::1%2", 2200, ""},
      {"[fe80::1%]", "", std::nullopt, "Keine IPv6-Adresse in Klammern: [fe80::1%]"},
      {"[::1", "", std::nullopt, "Rechner ohne schließende Klammer: [::1"},
      {"[::1:2000", "", std::nullopt, "Rechner ohne schließende Klammer: [::1:2000"},
      {"[rechner1]:2000", "", std::nullopt, "Keine IPv6-Adresse in Klammern: [rechner1]:2000"},
      {"[10.0.0.7]", "", std::nullopt, "Keine IPv6-Adresse in Klammern: [10.0.0.7]"},
      {"[]:2000", "", std::nullopt, "Keine IPv6-Adresse in Klammern: []:2000"},
      {"[::1]2000", "", std::nullopt, "Nach der Klammer erwartet \":Port\": [::1]2000"},
  };
  for (const Case& c : cases) {
    const apps::ServerAddress a = apps::ParseServerAddress(c.text);
    EXPECT_EQ(a.host, c.host) << c.text;
    EXPECT_EQ(a.port, c.port) << c.text;
    EXPECT_EQ(a.error, c.error) << c.text;
  }
  // Written back as the field shows it, an address reads the same.
  EXPECT_EQ(apps::ServerAddressText("::1", 2000), "[::1]:2000");
  EXPECT_EQ(apps::ServerAddressText("localhost", 2000), "localhost:2000");
}

TEST(ReceiveStatisticsTest, EightEightEightThenFallsWithEverySilentSecond) {
  client::ReceiveStatistics s;
  std::vector<std::string> shown;
  for (int second = 0; second < 3; ++second) {
    s.AddBytes(1000);
    shown.push_back(s.Tick());
  }
  shown.push_back(s.Tick());  // nothing arrived: the empty second joins the average
  shown.push_back(s.Tick());  // and so does the next one
  EXPECT_EQ(shown,
            (std::vector<std::string>{"8 kBit/s", "8 kBit/s", "8 kBit/s", "6 kBit/s", "4 kBit/s"}));
  s.AddBytes(5000);                  // into the sixth slot
  EXPECT_EQ(s.Tick(), "10 kBit/s");  // (3000 + 5000) bytes over six slots
}

// A stream that stops: the figure falls to 0 within ten seconds and, from the third silent
// second on, the line says how long nothing has arrived; the next byte ends the hint.
TEST(ReceiveStatisticsTest, AStoppedStreamFallsToZeroAndSaysSinceWhenNothingCame) {
  client::ReceiveStatistics s;
  for (int second = 0; second < 10; ++second) {
    s.AddBytes(10000);
    EXPECT_EQ(s.Tick(), "80 kBit/s");
  }
  s.AddLostFrame();
  const std::vector<std::string> expected = {
      "72 kBit/s, 1 Lost",
      "64 kBit/s, 1 Lost",
      "56 kBit/s, 1 Lost, keine Daten seit 3 s",
      "48 kBit/s, 1 Lost, keine Daten seit 4 s",
      "40 kBit/s, 1 Lost, keine Daten seit 5 s",
      "32 kBit/s, 1 Lost, keine Daten seit 6 s",
      "24 kBit/s, 1 Lost, keine Daten seit 7 s",
      "16 kBit/s, 1 Lost, keine Daten seit 8 s",
      "8 kBit/s, 1 Lost, keine Daten seit 9 s",
      "0 kBit/s, 1 Lost, keine Daten seit 10 s",
      "0 kBit/s, 1 Lost, keine Daten seit 11 s",
  };
  for (const std::string& line : expected) EXPECT_EQ(s.Tick(), line);
  s.AddBytes(1000);
  EXPECT_EQ(s.Tick(), "0 kBit/s, 1 Lost");  // 1000 bytes over ten seconds: 0.8 kBit/s
  EXPECT_EQ(s.quiet_seconds(), 0);
}

// Before the first byte nothing is averaged and no hint shows: an idle window reads
// "0 kBit/s", and a stream that begins late is not diluted by the wait.
TEST(ReceiveStatisticsTest, WaitingForTheFirstByteShowsNoHintAndDilutesNothing) {
  client::ReceiveStatistics s;
  for (int second = 0; second < 5; ++second) EXPECT_EQ(s.Tick(), "0 kBit/s");
  EXPECT_EQ(s.slots_in_use(), 1);
  s.AddBytes(2000);
  EXPECT_EQ(s.Tick(), "16 kBit/s");
}

// Ten seconds fill the ten slots. From then on each new second displaces the oldest one, so the
// count stays at ten while the average moves.
TEST(ReceiveStatisticsTest, AveragesOverTheLastTenSlotsAndShowsLostFrames) {
  client::ReceiveStatistics s;
  for (int second = 0; second < 10; ++second) {
    s.AddBytes(1000);
    s.Tick();
  }
  EXPECT_EQ(s.slots_in_use(), 10);
  for (int second = 0; second < 5; ++second) {
    s.AddBytes(11000);
    s.Tick();
  }
  // The sixth large amount, added before the tick that reports it. The sum is 6 * 11000 + 4 * 1000
  // = 70000 bytes, which over ten slots is 7000 bytes a second or 56 kBit/s.
  s.AddBytes(11000);
  s.AddLostFrame();
  s.AddLostFrame();
  // Slots now hold six times 11000 and four times 1000 bytes.
  EXPECT_EQ(s.Tick(), "56 kBit/s, 2 Lost");
  // Restart clears the lost frames together with the bytes: the next text has no "Lost" part,
  // since that part is left out at zero. The average begins again with a single slot.
  s.Restart();
  EXPECT_EQ(s.Tick(), "0 kBit/s");
  EXPECT_EQ(s.slots_in_use(), 1);
}

// Reads the fields twice, before and after a granted connect, so both the defaults and the values
// taken over are checked. The rate is text in the dialog although it is sent as a number.
TEST_F(ClientLogicTest, ConnectDialogShowsTheCurrentSettings) {
  ConnectFields f = client_.logic->ConnectDialogFields();
  EXPECT_EQ(f.rechner, "localhost:2000");
  EXPECT_EQ(f.datenrate, "400000");
  EXPECT_FALSE(f.tcp);
  ASSERT_TRUE(client_.logic->ConnectOk({"srv:2200", "123456", true}));
  f = client_.logic->ConnectDialogFields();
  EXPECT_EQ(f.rechner, "srv:2200");
  EXPECT_EQ(f.datenrate, "123456");
  EXPECT_TRUE(f.tcp);  // the receiver's type decides
}

TEST_F(ClientLogicTest, StartTextCaptionAndServer) {
  EXPECT_EQ(client_.logic->caption(), "Video-Empfänger");
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  ASSERT_EQ(client_.command->sent.size(), 1u);
  EXPECT_EQ(client_.command->sent[0],
            (fakes::SentCommand{"localhost", 2000, "START 3000, 0, 400000"}));
  EXPECT_EQ(client_.logic->caption(), "localhost > 3000:UDP");
  EXPECT_TRUE(client_.rate->receiving);
  EXPECT_EQ(client_.rate->port, 3000);
  EXPECT_TRUE(dialogs_.asked.empty());

  // Confirming again ends the reception first and binds anew, over TCP this time.
  ASSERT_TRUE(client_.logic->ConnectOk({" proxy :2200", " 1000000", true}));
  EXPECT_EQ(client_.command->sent[1],
            (fakes::SentCommand{"proxy", 2200, "START 3000, 1, 1000000"}));
  EXPECT_EQ(client_.logic->caption(), "proxy > 3000:TCP");
  EXPECT_EQ(client_.rate->binds, 2);
}

// Both clients share ports_, so the port bound by the first is taken for the second. The second
// START must name 3001, the port really bound, or the server would stream to the first client.
TEST_F(ClientLogicTest, TwoClientsBindConsecutivePorts) {
  FakeClient second(dialogs_, &ports_);
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  ASSERT_TRUE(second.logic->ConnectOk({"localhost:2000", "400000", false}));
  EXPECT_EQ(client_.rate->port, 3000);
  EXPECT_EQ(second.rate->port, 3001);
  EXPECT_EQ(second.command->Texts(), (std::vector<std::string>{"START 3001, 0, 400000"}));
  EXPECT_EQ(second.logic->caption(), "localhost > 3001:UDP");
}

TEST_F(ClientLogicTest, NoFreePortSendsNothing) {
  // Occupies the whole range that is searched, 201 ports with both ends included. The search then
  // has to give up with one message, and no START may go out without a port to name.
  for (int p = 3000; p <= 3200; ++p) ports_.insert(static_cast<int16_t>(p));
  EXPECT_FALSE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"keinen freien Port gefunden!"}));
  EXPECT_TRUE(client_.command->sent.empty());
  EXPECT_FALSE(client_.rate->receiving);
  // 3200 is the last port tried.
  ports_.erase(3200);
  // With 3200 free again the same request succeeds, which shows that the upper end belongs to the
  // range. A loop stopping one short would fail here.
  EXPECT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  EXPECT_EQ(client_.rate->port, 3200);
}

// A failure other than a port in use is reported in a single box, not once for each port of the
// range. As with a full range, the server is not told anything.
TEST_F(ClientLogicTest, OtherBindFailureIsShownAndSendsNothing) {
  client_.rate->fail_other = true;
  EXPECT_FALSE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  EXPECT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_TRUE(client_.command->sent.empty());
}

TEST_F(ClientLogicTest, AnswersAreShownAndTheDialogStaysOpen) {
  client_.command->answers = {"Proxy unconnected"};
  EXPECT_FALSE(client_.logic->ConnectOk({"localhost:2200", "400000", false}));
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Proxy unconnected");
  EXPECT_EQ(dialogs_.asked[0].buttons, apps::MsgButtons::kOk);
  EXPECT_EQ(client_.logic->caption(), "Video-Empfänger");
  EXPECT_TRUE(client_.rate->receiving);  // bound, without a stream
}

// A server that cannot be reached leads to the same outcome as a refusal, except that the box
// shows the connection error in place of an answer.
TEST_F(ClientLogicTest, UnreachableServerIsShown) {
  client_.command->unreachable = true;
  EXPECT_FALSE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Unable to Connect"}));
  EXPECT_EQ(client_.logic->caption(), "Video-Empfänger");
  // The menus stay quiet about it, except "Codec", whose dialog cannot open.
  client_.logic->MenuStop();
  EXPECT_FALSE(client_.logic->MenuCodec());
  // One box came from ConnectOk and one from MenuCodec; MenuStop in between added none. CodecOk
  // below brings the third.
  ASSERT_EQ(dialogs_.asked.size(), 2u);
  EXPECT_EQ(dialogs_.asked[1].title, "Codec");
  EXPECT_FALSE(client_.logic->CodecOk({"MJPG", "5000", "10"}));
  EXPECT_EQ(dialogs_.asked.size(), 3u);
}

// Both numbers are checked before anything else happens, so a bad entry neither binds a port nor
// disturbs the server. 70000 does not fit a signed 16-bit port and 99999999999 does not fit 32
// bits. The message repeats the text from the dialog field.
TEST_F(ClientLogicTest, NumbersBeyondTheirWidthAreRefused) {
  EXPECT_FALSE(client_.logic->ConnectOk({"localhost:70000", "400000", false}));
  EXPECT_FALSE(client_.logic->ConnectOk({"localhost:2000", "99999999999", false}));
  EXPECT_EQ(BoxTexts(),
            (std::vector<std::string>{"Port außerhalb des gültigen Bereichs: localhost:70000",
                                      "Datenrate außerhalb des gültigen Bereichs: 99999999999"}));
  EXPECT_TRUE(client_.command->sent.empty());
  EXPECT_EQ(client_.rate->binds, 0);
}

// An IPv6 server is asked at its address, its stream taken only from there, and the dialog
// shows it again in brackets; a bad bracket is refused before anything is bound or sent.
TEST_F(ClientLogicTest, IPv6ServerFieldAndItsErrors) {
  EXPECT_FALSE(client_.logic->ConnectOk({"[::1", "400000", false}));
  EXPECT_EQ(BoxTexts(), (std::vector<std::string>{"Rechner ohne schließende Klammer: [::1"}));
  EXPECT_EQ(client_.rate->binds, 0);
  ASSERT_TRUE(client_.logic->ConnectOk({"[::1]:2200", "400000", false}));
  EXPECT_EQ(client_.command->sent[0], (fakes::SentCommand{"::1", 2200, "START 3000, 0, 400000"}));
  EXPECT_EQ(client_.rate->host, "::1");
  EXPECT_EQ(client_.logic->ConnectDialogFields().rechner, "[::1]:2200");
}

TEST_F(ClientLogicTest, LenientNumbersInTheDialog) {
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost", "  250000 bit/s", false}));
  EXPECT_EQ(client_.command->sent[0],
            (fakes::SentCommand{"localhost", 2000, "START 3000, 0, 250000"}));
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "viel", false}));
  EXPECT_EQ(client_.command->sent[1].txt, "START 3000, 0, 0");
}

// STOP carries the receiver's port without the type. On the client's side nothing is undone: the
// receiver stays bound and the caption stays, whatever the server answers.
TEST_F(ClientLogicTest, StopSendsThePortAndKeepsReceiving) {
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", true}));
  client_.command->answers = {"Unbekannter Befehl: STOP"};
  client_.logic->MenuStop();
  EXPECT_EQ(client_.command->sent.back().txt, "STOP 3000");
  EXPECT_TRUE(dialogs_.asked.empty());  // the answer is ignored
  EXPECT_TRUE(client_.rate->receiving);
  EXPECT_EQ(client_.logic->caption(), "localhost > 3000:TCP");
}

// The receiver takes the stream only from the server it asked.
TEST_F(ClientLogicTest, ReceiverTakesTheStreamOnlyFromTheServerAsked) {
  ASSERT_TRUE(client_.logic->ConnectOk({"sender.example:2000", "400000", false}));
  EXPECT_EQ(client_.rate->host, "sender.example");
  EXPECT_TRUE(client_.rate->receiving);
}

// With a worker the acknowledgements never wait for the server: one that hangs costs the
// frames nothing, and what cannot go out is dropped and counted.
TEST(ClientNotifyTest, AHangingServerHoldsUpNoFrame) {
  ScriptedUserDialogs dialogs;
  auto hold = std::make_shared<std::atomic<bool>>(true);
  auto sent = std::make_shared<std::atomic<int>>(0);
  struct HangingCommand : fakes::FakeCommand {
    std::shared_ptr<std::atomic<bool>> hold;
    std::shared_ptr<std::atomic<int>> sent;
    std::string SendCommand(const std::string&, int16_t, const std::string&) override {
      while (hold->load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ++*sent;
      return {};
    }
  };
  auto rate = fakes::Make<fakes::FakeConstantRate>();
  auto command = fakes::Make<fakes::FakeCommand>();
  auto frame = fakes::Make<fakes::FakeFrameControl>();
  auto decoder = fakes::Make<fakes::FakeCodec>();
  client::ClientControls c;
  c.constant_rate = com::Ptr<video::_DConstantRate>(rate.get());
  c.command = com::Ptr<video::_DCommand>(command.get());
  c.frame_control = com::Ptr<video::_DFrameControl>(frame.get());
  c.decoder = com::Ptr<video::_DCodec>(decoder.get());
  c.make_command = [hold, sent] {
    auto hanging = fakes::Make<HangingCommand>();
    hanging->hold = hold;
    hanging->sent = sent;
    return com::Ptr<video::_DCommand>(hanging.get());
  };
  {
    client::MainLogic logic(c, dialogs);
    client::ClientEventSinks sinks(c, logic);
    ASSERT_TRUE(logic.ConnectOk({"localhost:2000", "400000", false}));
    const auto begin = std::chrono::steady_clock::now();
    for (int i = 0; i < 100; ++i) frame->RaiseFrame(0, 0, 100);
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500));
    EXPECT_EQ(decoder->decoded, 100);
    EXPECT_GE(logic.notify_dropped(), 8u);  // 10 NOTIFYs: one held, one waiting
    // The START went out on this thread as before; no NOTIFY did.
    EXPECT_EQ(command->Texts(), std::vector<std::string>{"START 3000, 0, 400000"});
    hold->store(false);
  }
  EXPECT_LE(sent->load(), 2);
}

TEST_F(ClientLogicTest, NotifyAfterEveryTenthFrameOnUdpOnly) {
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  Frames(9);
  EXPECT_EQ(client_.command->sent.size(), 1u);
  Frames(1);
  EXPECT_EQ(client_.command->sent.back(), (fakes::SentCommand{"localhost", 2000, "NOTIFY 3000,0"}));
  Frames(15);
  EXPECT_EQ(client_.command->Texts(),
            (std::vector<std::string>{"START 3000, 0, 400000", "NOTIFY 3000,0", "NOTIFY 3000,0"}));
  EXPECT_EQ(client_.decoder->decoded, 25);
  EXPECT_EQ(client_.show->draws, 25);

  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", true}));
  Frames(40);
  EXPECT_EQ(client_.command->sent.size(), 4u);  // the START only
  EXPECT_EQ(client_.decoder->decoded, 65);
}

// --latency-log hears of every drawn frame, with the size it arrived in and the decoded size.
TEST_F(ClientLogicTest, EveryDrawnFrameIsReportedWithTheBytesItArrivedIn) {
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", true}));
  std::vector<std::pair<uint32_t, uint32_t>> shown;  // received bytes, decoded size
  client_.logic->on_frame_shown = [&](const video::BitmapInfoHeader*, const void*, uint32_t size,
                                      uint32_t received) { shown.emplace_back(received, size); };
  client_.frame->RaiseFrame(0, 0, 100);
  client_.frame->RaiseFrame(0, 0, 7);
  EXPECT_EQ(shown, (std::vector<std::pair<uint32_t, uint32_t>>{{100, 200}, {7, 14}}));
  EXPECT_EQ(client_.show->draws, 2);
}

TEST_F(ClientLogicTest, ReceiveHandsBothPiecesOnAndReportsWhatWasUsed) {
  client_.rate->piece_data1 = 0x1000;
  client_.rate->piece_size1 = 300;
  client_.rate->piece_data2 = 0x800;
  client_.rate->piece_size2 = 50;
  client_.frame->consume = 320;
  client_.rate->RaiseReceive(0x1000, 350);
  EXPECT_EQ(client_.frame->received,
            (std::vector<fakes::FakeFrameControl::Pieces>{{0x1000, 300, 0x800, 50}}));
  EXPECT_EQ(client_.rate->taken, (std::vector<int32_t>{320}));
  client_.logic->Tick();
  EXPECT_EQ(client_.logic->status(), "2 kBit/s");  // 350 bytes in one second
}

// Lost frames add up between ticks and are shown with the next one. Closing the connect dialog
// restarts the statistics, so the count of three is gone on the following tick even though no new
// connection was made.
TEST_F(ClientLogicTest, LostFramesAppearInTheStatusLineUntilTheNextStart) {
  client_.logic->Tick();
  EXPECT_EQ(client_.logic->status(), "0 kBit/s");
  client_.frame->RaiseFrameLost();
  client_.frame->RaiseFrameLost();
  client_.frame->RaiseFrameLost();
  client_.rate->RaiseReceive(0, 1000);
  client_.logic->Tick();
  EXPECT_EQ(client_.logic->status(), "8 kBit/s, 3 Lost");
  client_.logic->ConnectDialogClosed();
  client_.logic->Tick();
  EXPECT_EQ(client_.logic->status(), "0 kBit/s");
}

// A granted stream that goes silent (the server dropped it) is asked for again with the same
// START from the third silent second on, every five seconds, and the status line says so; the
// next byte ends it. A stream stopped by the user, or one the server refused, is not.
TEST_F(ClientLogicTest, ASilentStreamIsAskedForAgain) {
  auto starts = [&] {
    return std::ranges::count(client_.command->Texts(), std::string("START 3000, 0, 400000"));
  };
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  client_.rate->RaiseReceive(0, 1000);
  client_.logic->Tick();
  std::vector<std::string> asked_at;  // the silent seconds a START went out after
  for (int second = 1; second <= 13; ++second) {
    const auto before = starts();
    client_.logic->Tick();
    if (starts() != before) asked_at.push_back(client_.logic->status());
  }
  EXPECT_EQ(asked_at,
            (std::vector<std::string>{"2 kBit/s, keine Daten seit 3 s, frage erneut …",
                                      "0 kBit/s, keine Daten seit 8 s, frage erneut …",
                                      "0 kBit/s, keine Daten seit 13 s, frage erneut …"}));
  EXPECT_EQ(client_.command->sent.back().host, "localhost");
  client_.rate->RaiseReceive(0, 1000);
  client_.logic->Tick();
  EXPECT_EQ(client_.logic->status(), "0 kBit/s");

  struct Case {
    const char* name;
    std::function<void()> end;
  } cases[] = {{"stopped", [&] { client_.logic->MenuStop(); }},
               {"refused", [&] {
                  client_.command->answers = {"Zu viele Empfänger (höchstens 256)"};
                  EXPECT_FALSE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
                }}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
    client_.rate->RaiseReceive(0, 1000);
    client_.logic->Tick();
    c.end();
    const auto before = starts();
    for (int second = 0; second < 10; ++second) client_.logic->Tick();
    EXPECT_EQ(starts(), before);
    EXPECT_EQ(client_.logic->status().find("frage erneut"), std::string::npos);
  }
}

// A frame the decoder refuses is not drawn and counts as lost like a frame cut short.
TEST_F(ClientLogicTest, FramesTheDecoderRefusesCountAsLost) {
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", true}));
  Frames(2);
  client_.decoder->fail_decode = true;
  Frames(3);
  client_.decoder->fail_decode = false;
  client_.frame->RaiseFrameLost();
  Frames(1);
  EXPECT_EQ(client_.show->draws, 3);
  EXPECT_EQ(client_.logic->shown().count(), 3);
  client_.rate->RaiseReceive(0, 1000);
  client_.logic->Tick();
  EXPECT_EQ(client_.logic->status(), "8 kBit/s, 4 Lost");
}

// CODEC without arguments is a question. Its answer is cut at the equals sign and then at the
// first two colons into code, quality and key frames. The pieces stay text, so "9:x" passes
// through unchanged.
TEST_F(ClientLogicTest, CodecDialogFieldsComeFromTheReport) {
  ASSERT_TRUE(client_.logic->ConnectOk({"localhost:2000", "400000", false}));
  client_.command->answers = {"Codec=MJPG:5000:15"};
  EXPECT_EQ(client_.logic->MenuCodec(), (CodecFields{"MJPG", "5000", "15"}));
  EXPECT_EQ(client_.command->sent.back().txt, "CODEC");
  // The last piece keeps any further colons.
  client_.command->answers = {"Codec=msvc:8000:9:x"};
  EXPECT_EQ(client_.logic->MenuCodec(), (CodecFields{"msvc", "8000", "9:x"}));
  // With no compressor chosen the code may be empty.
  client_.command->answers = {"Codec=:7500:0"};
  EXPECT_EQ(client_.logic->MenuCodec(), (CodecFields{"", "7500", "0"}));
  EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(ClientLogicTest, CodecAnswerWithoutEqualsIsShown) {
  client_.command->answers = {"Proxy unconnected"};
  EXPECT_FALSE(client_.logic->MenuCodec());
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Proxy unconnected");
  EXPECT_EQ(dialogs_.asked[0].title, "Codec");
  EXPECT_EQ(dialogs_.asked[0].buttons, apps::MsgButtons::kOk);
}

TEST_F(ClientLogicTest, CodecChangeSendsTheFieldsAsTyped) {
  EXPECT_TRUE(client_.logic->CodecOk({"iv32", "6500", "9"}));
  EXPECT_EQ(client_.command->sent.back().txt, "CODEC iv32,6500,9");
  EXPECT_TRUE(client_.logic->CodecOk({" MJPG", "x", ""}));
  EXPECT_EQ(client_.command->sent.back().txt, "CODEC  MJPG,x,");
  EXPECT_TRUE(dialogs_.asked.empty());

  const std::string refusal =
      "Encoder wird von mehreren Empfängern benutzt \nund kann daher im Moment nicht geändert "
      "werden.";
  client_.command->answers = {refusal};
  EXPECT_FALSE(client_.logic->CodecOk({"msvc", "8000", "9"}));
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, refusal);
  EXPECT_EQ(dialogs_.asked[0].title, "Codec");
  EXPECT_EQ(dialogs_.asked[0].icon, apps::MsgIcon::kInformation);
}

}  // namespace
