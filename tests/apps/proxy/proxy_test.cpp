// The relay window and its behaviour under the offscreen platform, with fakes of the controls:
// a receiving ConstantRate upstream, a Command that records what goes to the source, and
// sending fakes as the elements of ConstantRate1.
#include <gtest/gtest.h>
#include <QAction>
#include <QApplication>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QRadioButton>
#include <QTcpServer>
#include <QTcpSocket>
#include <QToolButton>

#include "apps/common/fake_controls.h"
#include "apps/common/scripted_user_dialogs.h"
#include "base/clock.h"
#include "common/wrapping_menu_bar.h"
#include "proxy/frame_recoder.h"
#include "proxy/proxy_options.h"
#include "proxy/proxy_window.h"
#include "proxy/stream_publisher.h"
#include "support/usage_layout.h"
#include "video/bitmap_info_header.h"

namespace {

using fakes::SentCommand;

class ProxyTest : public ::testing::Test {
 protected:
  void SetUp() override { Make(); }

  void Make() {
    window_.reset();
    elements_.clear();
    receiver_ = fakes::Make<fakes::FakeConstantRate>();
    receiver_->ports = &ports_;
    command_ = fakes::Make<fakes::FakeCommand>();
    frame_ = fakes::Make<fakes::FakeFrameControl>();
    proxy::ProxyControls c;
    c.receiver = com::Ptr<video::_DConstantRate>(receiver_.get());
    c.command = com::Ptr<video::_DCommand>(command_.get());
    c.frame_control = com::Ptr<video::_DFrameControl>(frame_.get());
    window_ = std::make_unique<proxy::ProxyWindow>(c, dialogs_, [this] {
      elements_.push_back(fakes::Make<fakes::FakeConstantRate>());
      return com::Ptr<video::_DConstantRate>(elements_.back().get());
    });
  }

  proxy::ProxyLogic& Logic() { return window_->logic(); }
  std::string FromClient(const std::string& txt, const std::string& peer = "client1") {
    return command_->Deliver(peer, txt);
  }
  // The started proxy with one client on UDP port 3000.
  void StartWithOneClient() {
    ASSERT_EQ(base::MessageOf(Logic().Load()), "");
    window_->ClickStart();
    ASSERT_EQ(FromClient("START 3000, 0, 400000"), "");
  }
  // Frames from upstream, as FrameControl1 rebuilds them.
  void RelayFrames(int n) {
    static const char frame[] = "frame";
    for (int i = 0; i < n; ++i)
      Logic().OnFrame(0, reinterpret_cast<std::intptr_t>(frame), sizeof frame);
  }
  fakes::FakeConstantRate* Element(int16_t index) {
    return static_cast<fakes::FakeConstantRate*>(window_->ConstantRate1(index).get());
  }
  template <class W>
  W* Child(const char* name) {
    W* w = window_->findChild<W*>(QString::fromUtf8(name));
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  base::SimulatedClock clock_;  // for the tests that set it; outlives the window
  ScriptedUserDialogs dialogs_;
  fakes::PortTable ports_;
  com::Ptr<fakes::FakeConstantRate> receiver_;
  com::Ptr<fakes::FakeCommand> command_;
  com::Ptr<fakes::FakeFrameControl> frame_;
  std::vector<com::Ptr<fakes::FakeConstantRate>> elements_;
  std::unique_ptr<proxy::ProxyWindow> window_;
};

TEST_F(ProxyTest, WindowFieldsButtonsAndMenus) {
  EXPECT_EQ(window_->windowTitle(), "Video-Proxy");
  EXPECT_FALSE(window_->windowIcon().pixmap(64).isNull());
  EXPECT_EQ(Child<QLineEdit>("T_Rechner")->text(), "localhost:2000");
  EXPECT_EQ(Child<QLineEdit>("T_Datenrate")->text(), "300000");
  EXPECT_TRUE(Child<QRadioButton>("OptionUDP")->isChecked());
  EXPECT_EQ(Child<QPushButton>("C_Start")->text(), "&Start");
  EXPECT_FALSE(Child<QPushButton>("C_Stop")->isEnabled());
  auto* bar = Child<apps::WrappingMenuBar>("menu_bar");
  ASSERT_EQ(window_->menuWidget(), bar);
  std::vector<QString> menus;
  for (const char* name : {"menu_datei", "menu_optionen", "menu_connections"})
    menus.push_back(bar->ButtonOf(Child<QMenu>(name))->text());
  EXPECT_EQ(menus, (std::vector<QString>{"&Datei", "&Optionen", "Verbindungen"}));
  EXPECT_FALSE(bar->ButtonOf(Child<QMenu>("menu_connections"))->isEnabled());
  EXPECT_EQ(Child<QAction>("menu_schließen")->text(), QString::fromUtf8("&Schließen"));
  EXPECT_TRUE(Child<QAction>("menu_quittung")->isChecked());
  EXPECT_FALSE(Child<QMenu>("menu_connections")->isEnabled());
  EXPECT_EQ(Child<QAction>("menu_connection(0)")->text(), "VERBINDUNG");

  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  EXPECT_EQ(command_->listen_port, 2200);
  EXPECT_EQ(receiver_->port, 2201);
  EXPECT_FALSE(receiver_->receiving);  // bound only while receivers exist
  window_->ClickStart();
  for (const char* name :
       {"C_Start", "T_Rechner", "T_Datenrate", "Label1", "Label2", "OptionUDP", "OptionTCP"})
    EXPECT_FALSE(Child<QWidget>(name)->isEnabled()) << name;
  EXPECT_TRUE(Child<QPushButton>("C_Stop")->isEnabled());
  window_->ClickStop();
  EXPECT_TRUE(Child<QPushButton>("C_Start")->isEnabled());
  EXPECT_FALSE(Child<QPushButton>("C_Stop")->isEnabled());
}

TEST_F(ProxyTest, EveryCommandIsRefusedWhileStopped) {
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  for (const char* txt : {"START 3000, 0, 400000", "STOP 3000", "NOTIFY 3000,0", "CODEC",
                          "CODEC MJPG,5000,10", "FOO bar", ""})
    EXPECT_EQ(FromClient(txt), "Proxy unconnected") << txt;
  EXPECT_EQ(Logic().verb().Count(), 0);
  EXPECT_TRUE(command_->sent.empty());
  // Stopped again after a run: the same.
  window_->ClickStart();
  window_->ClickStop();
  EXPECT_EQ(FromClient("START 3000, 0, 400000"), "Proxy unconnected");
}

// The proxy asks for one upstream stream however many receivers it serves. The request carries its
// own receive port 2201 and the rate from the window, 300000, while the client's 3000 and 400000
// apply to the element that sends to that client.
TEST_F(ProxyTest, FirstStartAndLastStopReachTheSource) {
  StartWithOneClient();
  EXPECT_EQ(command_->sent,
            (std::vector<SentCommand>{{"localhost", 2000, "START 2201, 0, 300000"}}));
  EXPECT_TRUE(receiver_->receiving);
  EXPECT_EQ(Element(0)->host, "client1");
  EXPECT_EQ(Element(0)->port, 3000);
  EXPECT_EQ(Element(0)->data_rate, 400000);
  EXPECT_TRUE(Element(0)->sending);

  // A second receiver changes nothing upstream.
  EXPECT_EQ(FromClient("START 3001, 1, 500000", "client2"), "");
  EXPECT_EQ(command_->sent.size(), 1u);
  // This comes from client1, the default peer. One receiver is left, so the source hears nothing.
  EXPECT_EQ(FromClient("STOP 3000"), "");
  EXPECT_EQ(command_->sent.size(), 1u);
  // The last one's STOP (TCP, found by its port) ends the upstream stream.
  EXPECT_EQ(FromClient("STOP 3001", "client2"), "");
  EXPECT_EQ(command_->sent.back(), (SentCommand{"localhost", 2000, "STOP 2201"}));
  EXPECT_FALSE(receiver_->receiving);
}

// A START with the same peer and port replaces the entry instead of adding one, so the count stays
// at 1. With a second receiver in the list it would not become empty, and the source would not see
// the STOP and START.
TEST_F(ProxyTest, RepeatedStartOfTheOnlyReceiverRestartsTheSourceStream) {
  StartWithOneClient();
  ASSERT_EQ(FromClient("START 3000, 0, 400000"), "");
  // The old connection goes first (the list is empty for a moment), then the new one comes.
  EXPECT_EQ(command_->Texts(), (std::vector<std::string>{"START 2201, 0, 300000", "STOP 2201",
                                                         "START 2201, 0, 300000"}));
  EXPECT_TRUE(receiver_->receiving);
  EXPECT_EQ(Logic().verb().Count(), 1);
}

TEST_F(ProxyTest, StartTakesTheFieldsAsTyped) {
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  window_->SetFields({" sender7 :2100", " 1e6 ", true});
  window_->ClickStart();
  ASSERT_EQ(FromClient("START 3000, 0, 400000"), "");
  EXPECT_EQ(command_->sent, (std::vector<SentCommand>{{"sender7", 2100, "START 2201, 1,  1e6 "}}));
  EXPECT_EQ(receiver_->type, 1);
}

TEST_F(ProxyTest, SourceWithoutColonUsesPort2000) {
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  window_->SetFields({"sender7", "300000", false});
  window_->ClickStart();
  ASSERT_EQ(FromClient("START 3000, 0, 400000"), "");
  EXPECT_EQ(command_->sent.back(), (SentCommand{"sender7", 2000, "START 2201, 0, 300000"}));
}

TEST_F(ProxyTest, SourcePortBeyondSixteenBitsIsRefused) {
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  window_->SetFields({"sender7:65536", "300000", false});
  window_->ClickStart();
  EXPECT_FALSE(Logic().started());
  EXPECT_TRUE(Child<QPushButton>("C_Start")->isEnabled());
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Port außerhalb des gültigen Bereichs: sender7:65536");
}

TEST_F(ProxyTest, BadBracketedSourceIsRefused) {
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  window_->SetFields({"[sender7]:2000", "300000", false});
  window_->ClickStart();
  EXPECT_FALSE(Logic().started());
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Keine IPv6-Adresse in Klammern: [sender7]:2000");
}

// Stop ends the upstream stream but keeps the receivers. The next Start therefore finds a list
// that is not empty and sends its START without waiting for a client.
TEST_F(ProxyTest, StartWithReceiversInTheListAsksAtOnce) {
  StartWithOneClient();
  window_->ClickStop();
  EXPECT_EQ(command_->sent.back().txt, "STOP 2201");
  EXPECT_EQ(Logic().verb().Count(), 1);  // the list is not emptied
  window_->ClickStart();
  EXPECT_EQ(command_->Texts(), (std::vector<std::string>{"START 2201, 0, 300000", "STOP 2201",
                                                         "START 2201, 0, 300000"}));
  EXPECT_TRUE(receiver_->receiving);
  window_->ClickStart();  // "&Start" is disabled now: nothing more
  EXPECT_EQ(command_->sent.size(), 3u);
}

// The proxy handles START, STOP and NOTIFY itself and hands on other texts, returning the source's
// answer word for word, be it a value, an empty string or an error.
TEST_F(ProxyTest, OtherCommandsGoToTheSourceUnchanged) {
  StartWithOneClient();
  // One answer is used per forwarded command, in this order. The START has already been sent by
  // StartWithOneClient(), so it takes none of them.
  command_->answers = {"Codec=MJPG:5000:15", "", "Unbekannter Befehl: FOO"};
  EXPECT_EQ(FromClient("CODEC"), "Codec=MJPG:5000:15");
  EXPECT_EQ(FromClient("CODEC msvc,8000,9"), "");
  EXPECT_EQ(FromClient("FOO 1,2"), "Unbekannter Befehl: FOO");
  EXPECT_EQ(command_->Texts(), (std::vector<std::string>{"START 2201, 0, 300000", "CODEC",
                                                         "CODEC msvc,8000,9", "FOO 1,2"}));
  // An unreachable source: the asking client learns it.
  command_->unreachable = true;
  EXPECT_EQ(FromClient("CODEC"), "Unable to Connect");
}

// One frame from upstream goes to each element in the same form, whether the receiver uses UDP or
// TCP.
TEST_F(ProxyTest, FramesAreReframedForEveryReceiverAndAcknowledgedUpstream) {
  StartWithOneClient();
  ASSERT_EQ(FromClient("START 3001, 1, 400000", "client2"), "");
  RelayFrames(25);
  EXPECT_EQ(frame_->frames, 25);
  // 25 frames of 6 bytes are 150 bytes. Compare with the whole buffer of the other element below,
  // which must match byte for byte.
  EXPECT_EQ(Element(0)->sent.size(), 25 * sizeof("frame"));
  EXPECT_EQ(Element(1)->sent, Element(0)->sent);
  // The source gets two NOTIFYs for 25 frames, not one per frame. They name the proxy's own port
  // 2201, under which the source knows it.
  EXPECT_EQ(command_->Texts(),
            (std::vector<std::string>{"START 2201, 0, 300000", "NOTIFY 2201,0", "NOTIFY 2201,0"}));
  // Over TCP upstream nothing is acknowledged.
  window_->ClickStop();
  window_->SetFields({"localhost:2000", "300000", true});
  window_->ClickStart();
  // Taken after ClickStart(), because the receivers kept in the list make that click send a START
  // of its own.
  const size_t before = command_->sent.size();
  RelayFrames(30);
  EXPECT_EQ(command_->sent.size(), before);
}

// A UDP receiver shows that it is still there by sending NOTIFY. With the option on, 50 frames
// without one are tolerated and the next frame removes the receiver.
TEST_F(ProxyTest, SilentUdpReceiversGoOnlyWithTheAcknowledgementOption) {
  StartWithOneClient();
  Child<QAction>("menu_quittung")->trigger();
  EXPECT_FALSE(Logic().quittung());
  EXPECT_FALSE(Child<QAction>("menu_quittung")->isChecked());
  // Frames relayed while the option is off must not count. If these 200 did, the receiver would be
  // dropped as soon as the option came back on.
  RelayFrames(200);
  EXPECT_EQ(Logic().verb().Count(), 1);

  Child<QAction>("menu_quittung")->trigger();
  RelayFrames(50);
  EXPECT_EQ(Logic().verb().Count(), 1);
  EXPECT_EQ(FromClient("NOTIFY 3000,0"), "");  // resets the count
  // 50 frames before the NOTIFY and 50 after it make 100, yet the receiver stays, because the
  // count began again in between.
  RelayFrames(50);
  EXPECT_EQ(Logic().verb().Count(), 1);
  RelayFrames(1);  // the 51st without NOTIFY
  EXPECT_EQ(Logic().verb().Count(), 0);
  // Removing the last receiver for its silence ends the upstream stream just as a STOP from the
  // client does.
  EXPECT_EQ(command_->sent.back().txt, "STOP 2201");
  EXPECT_FALSE(receiver_->receiving);
}

TEST_F(ProxyTest, DroppedTcpReceiverIsRemoved) {
  StartWithOneClient();
  ASSERT_EQ(FromClient("START 3001, 1, 400000", "client2"), "");
  // The event is raised from inside the element that is to be removed, so the window takes it out
  // of its list at once but may not destroy it before the call returns.
  Element(1)->RaiseDisconnect();
  EXPECT_EQ(Logic().verb().Count(), 1);
  EXPECT_EQ(window_->ConstantRate1(1), nullptr);
  // The removed element and entry are released once the event has returned.
  QApplication::processEvents();
  // processEvents() does not deliver deferred deletions posted outside a running event loop, so
  // they are sent explicitly. Without this line the menu entry would still be found.
  QApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
  EXPECT_EQ(window_->findChild<QAction*>("menu_connection(1)"), nullptr);
  Element(0)->RaiseDisconnect();
  EXPECT_EQ(Logic().verb().Count(), 0);
  EXPECT_EQ(command_->sent.back().txt, "STOP 2201");
}

TEST_F(ProxyTest, MenuEntryAsksBeforeEndingAConnection) {
  StartWithOneClient();
  ASSERT_EQ(FromClient("START 3001, 0, 400000", "client2"), "");
  EXPECT_TRUE(Child<QMenu>("menu_connections")->isEnabled());
  EXPECT_EQ(Child<QAction>("menu_connection(1)")->text(), "client2:3001:UDP");
  dialogs_.answers = {apps::MsgResult::kNo, apps::MsgResult::kYes};
  Child<QAction>("menu_connection(1)")->trigger();
  EXPECT_EQ(Logic().verb().Count(), 2);
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Verbindung trennen?");
  EXPECT_EQ(dialogs_.asked[0].title, "client2:3001:UDP");
  EXPECT_EQ(dialogs_.asked[0].buttons, apps::MsgButtons::kYesNo);
  EXPECT_EQ(dialogs_.asked[0].icon, apps::MsgIcon::kExclamation);
  EXPECT_EQ(dialogs_.asked[0].default_button, 1);
  Child<QAction>("menu_connection(1)")->trigger();
  EXPECT_EQ(Logic().verb().Count(), 1);
}

TEST_F(ProxyTest, StoppedProxyAsksTheSourceForNothing) {
  StartWithOneClient();
  ASSERT_EQ(FromClient("START 3001, 0, 400000", "client2"), "");
  window_->ClickStop();
  const size_t before = command_->sent.size();
  dialogs_.answers = {apps::MsgResult::kYes};
  Child<QAction>("menu_connection(1)")->trigger();
  EXPECT_EQ(Logic().verb().Count(), 1);
  EXPECT_FALSE(receiver_->receiving);
  EXPECT_EQ(command_->sent.size(), before);
}

// A source that stops sending is said (status line and --stats) after 3 s, and asked again
// every 5 s while receivers wait; bytes make it "on" again.
TEST_F(ProxyTest, ASilentSourceIsSaidAndAskedAgain) {
  Logic().SetClock(clock_);
  auto tick = [&](int seconds) {
    clock_.Advance(std::chrono::seconds(seconds));
    Logic().Tick();
  };
  StartWithOneClient();
  EXPECT_EQ(command_->Texts(), std::vector<std::string>{"START 2201, 0, 300000"});
  Logic().OnReceive(0, 1000);
  tick(1);
  EXPECT_EQ(proxy::ProxyStatsLine(Logic()),
            "state=started receivers=1 upstream=on frames=0 kbits=8");
  EXPECT_EQ(proxy::ProxyStatusText(Logic()), "Gestartet, 1 Empfänger\nQuelle: 8 kBit/s");
  tick(2);
  EXPECT_EQ(Logic().upstream(), proxy::UpstreamState::kSilent);  // 3 s without a byte
  EXPECT_EQ(proxy::ProxyStatsLine(Logic()),
            "state=started receivers=1 upstream=silent frames=0 kbits=0");
  EXPECT_EQ(proxy::ProxyStatusText(Logic()),
            "Gestartet, 1 Empfänger\nQuelle: keine Daten seit 3 s");
  EXPECT_EQ(command_->sent.size(), 1u);
  tick(2);  // 5 s since asking: asked again
  EXPECT_EQ(command_->Texts(),
            (std::vector<std::string>{"START 2201, 0, 300000", "START 2201, 0, 300000"}));
  EXPECT_EQ(proxy::ProxyStatusText(Logic()),
            "Gestartet, 1 Empfänger\nQuelle: keine Daten seit 5 s");
  tick(4);
  EXPECT_EQ(command_->sent.size(), 2u);
  tick(1);
  EXPECT_EQ(command_->sent.size(), 3u);
  Logic().OnReceive(0, 500);
  EXPECT_EQ(Logic().upstream(), proxy::UpstreamState::kOn);
  // Without receivers nobody is asked for.
  ASSERT_EQ(FromClient("STOP 3000"), "");
  EXPECT_EQ(command_->sent.back().txt, "STOP 2201");
  const size_t sent = command_->sent.size();
  tick(20);
  EXPECT_EQ(command_->sent.size(), sent);
  EXPECT_EQ(proxy::ProxyStatsLine(Logic()),
            "state=started receivers=0 upstream=off frames=0 kbits=0");
  window_->ClickStop();
  EXPECT_EQ(proxy::ProxyStatusText(Logic()), "Gestoppt");
}

// The status line sits below the design and has room for its longest texts.
TEST_F(ProxyTest, StatusLineShowsTheRelayAndFitsItsTexts) {
  auto* line = window_->findChild<QLabel*>("Statuszeile");
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->text(), "Gestoppt");
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  window_->ClickStart();
  EXPECT_EQ(line->text().toStdString(), proxy::ProxyStatusText(Logic()));
  EXPECT_EQ(line->text(), QString::fromUtf8("Gestartet, 0 Empfänger"));
  for (const char* text : {"Gestartet, 256 Empfänger\nQuelle: keine Daten seit 3600 s",
                           "Gestartet, 16 Empfänger\nQuelle: 1000000 kBit/s"}) {
    const QRect needed = line->fontMetrics().boundingRect(
        line->contentsRect(), int(line->alignment()), QString::fromUtf8(text));
    EXPECT_TRUE(line->contentsRect().contains(needed)) << text;
  }
  EXPECT_GE(line->geometry().top(),
            window_->findChild<QPushButton*>("C_Start")->geometry().bottom());
}

// Closing the window without pressing Stop first must still tell the source to end its stream, or
// it would go on sending to a port nobody reads.
TEST_F(ProxyTest, ClosingEndsUpstreamReception) {
  StartWithOneClient();
  window_->close();
  EXPECT_EQ(command_->sent.back().txt, "STOP 2201");
  EXPECT_FALSE(receiver_->receiving);
}

TEST_F(ProxyTest, PortsThatCannotBeHadAreNamed) {
  ports_.insert(2201);
  EXPECT_EQ(base::MessageOf(Logic().Load()),
            "Der Empfangsport 2201 kann nicht geöffnet werden: Unable to Bind (error=98)");
  EXPECT_EQ(command_->listen_port, 0);
  ports_.clear();
  Make();
  command_->fail_listen = true;
  EXPECT_EQ(base::MessageOf(Logic().Load(4321, 4322)),
            "Der Befehlsport 4321 kann nicht geöffnet werden: Unable to Bind");
  // Taken later, when the first receiver arrives: the program is told and ends.
  ports_.clear();
  Make();
  std::string fatal;
  Logic().on_fatal = [&](const std::string& text) { fatal = text; };
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  window_->ClickStart();
  ports_.insert(2201);
  FromClient("START 3000, 0, 400000");
  EXPECT_EQ(fatal, "Der Empfangsport 2201 kann nicht geöffnet werden: Unable to Bind (error=98)");
}

TEST(ProxyOptionsTest, ReadsTheCommandLine) {
  const auto o = proxy::ParseProxyOptions({"--source", "s:2000", "--rate", "800000", "--tcp",
                                           "--start", "--stats", "--port", "12200",
                                           "--receive-port", "12201", "--http", "40080"});
  ASSERT_TRUE(o) << base::MessageOf(o);
  EXPECT_EQ(o->fields.rechner, "s:2000");
  EXPECT_EQ(o->fields.datenrate, "800000");
  EXPECT_TRUE(o->fields.tcp);
  EXPECT_TRUE(o->start);
  EXPECT_TRUE(o->stats);
  EXPECT_EQ(o->command_port, 12200);
  EXPECT_EQ(o->receive_port, 12201);
  EXPECT_EQ(o->http_port, 40080);
  const auto plain = proxy::ParseProxyOptions({});
  ASSERT_TRUE(plain) << base::MessageOf(plain);
  EXPECT_EQ(plain->http_port, 0);  // no browser view
  EXPECT_EQ(plain->fields.rechner, "localhost:2000");
  EXPECT_EQ(plain->command_port, 2200);
  EXPECT_EQ(plain->receive_port, 2201);
  auto error = [](const std::vector<std::string>& args) {
    return base::MessageOf(proxy::ParseProxyOptions(args));
  };
  EXPECT_EQ(error({"--port", "40000"}), "--port braucht einen Port von 1 bis 32767");
  EXPECT_EQ(error({"--x"}), "unbekannte Option: --x");
  for (const char* bad : {"0", "65536", "http"})
    EXPECT_EQ(error({"--http", bad}), "--http braucht einen Port von 1 bis 65535") << bad;
  const auto publish = proxy::ParseProxyOptions({"--publish", "rtmp://server/live/kit"});
  ASSERT_TRUE(publish) << base::MessageOf(publish);
  EXPECT_EQ(publish->publish, "rtmp://server/live/kit");
  for (const char* bad : {"http://server/", "server:1935"})
    EXPECT_EQ(error({"--publish", bad}),
              "--publish braucht eine URL mit srt://, rtmp:// oder rtsp://")
        << bad;
}

// Each scheme's container; only these three are offered.
TEST(StreamPublisherTest, ContainerFollowsTheScheme) {
  const std::vector<std::pair<std::string, std::string>> cases{
      {"srt://127.0.0.1:9000?mode=caller", "mpegts"},
      {"rtmp://server/live/kit", "flv"},
      {"rtsp://server:8554/kit", "rtsp"},
      {"udp://127.0.0.1:1234", ""},
      {"file.ts", ""},
  };
  for (const auto& [url, format] : cases)
    EXPECT_EQ(proxy::StreamPublisher::FormatOf(url), format) << url;
}

// A key frame is an access unit with an IDR picture, whatever start codes and parameter sets
// come before it.
TEST(StreamPublisherTest, KeyFramesAreThoseWithAnIdrPicture) {
  struct Case {
    std::vector<uint8_t> au;
    bool key;
  };
  const std::vector<Case> cases{
      {{0, 0, 0, 1, 0x67, 1, 2, 0, 0, 0, 1, 0x68, 3, 0, 0, 1, 0x65, 9}, true},  // SPS PPS IDR
      {{0, 0, 1, 0x65, 9}, true},
      {{0, 0, 0, 1, 0x41, 9, 9}, false},  // a P slice
      {{0, 0, 0, 1, 0x67, 1, 2}, false},  // parameter sets alone
      {{0x65, 0x65}, false},              // no start code
      {{}, false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(proxy::StreamPublisher::IsKeyFrame(c.au.data(), c.au.size()), c.key);
}

// --help in German, in the layout the three programs share, naming every option.
TEST(ProxyOptionsTest, HelpIsGermanAndNamesEveryOption) {
  const std::string usage = proxy::kProxyUsage;
  for (const char* option : {"--source", "--rate", "--tcp", "--start", "--http", "--publish",
                             "--stats", "--help", "--port", "--receive-port"})
    EXPECT_NE(usage.find("\n  " + std::string(option) + " "), std::string::npos) << option;
  EXPECT_NE(usage.find("Empfängt einen Videostrom"), std::string::npos);
  EXPECT_EQ(kit_test::UsageLayoutProblems(usage, "proxy"), std::vector<std::string>{});
}

// The JPEG inside an MJPG frame's bytes: padding after the end marker goes, anything that is
// not one whole JPEG gives nothing.
TEST(JpegOfTest, FindsTheWholePicture) {
  struct Case {
    std::vector<uint8_t> bytes;
    size_t expected;
  };
  const std::vector<Case> cases{
      {{0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9}, 6},
      {{0xFF, 0xD8, 0x01, 0x02, 0xFF, 0xD9, 0, 0, 0}, 6},  // padded
      {{0xFF, 0xD8, 0x01, 0x02, 0xFF}, 0},                 // cut short
      {{0x00, 0xD8, 0x01, 0x02, 0xFF, 0xD9}, 0},           // no start marker
      {{0xFF, 0xD9}, 0},
      {{}, 0},
  };
  for (const Case& c : cases) {
    const std::span<const uint8_t> jpeg = proxy::JpegOf(c.bytes.data(), c.bytes.size());
    EXPECT_EQ(jpeg.size(), c.expected);
    if (c.expected) {
      EXPECT_EQ(jpeg.data(), c.bytes.data());
    }
  }
}

// Runs the event loop until `done` or 5 s have passed.
template <class F>
bool Until(F done) {
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
  while (!done() && std::chrono::steady_clock::now() < deadline)
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
  return done();
}

// A browser on /stream.mjpg wants the stream as a receiver does: the source is asked for it,
// and MJPG frames reach the browser as they came, one part each.
TEST_F(ProxyTest, BrowserViewerAsksTheSourceAndGetsTheFrames) {
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  window_->ClickStart();
  const auto opened = window_->OpenHttpView(0);  // any free port
  ASSERT_TRUE(opened) << opened.error().message;
  ASSERT_NE(window_->http_view(), nullptr);
  EXPECT_TRUE(Child<QAction>("menu_http")->isChecked());
  EXPECT_TRUE(command_->sent.empty());

  QTcpSocket browser;
  browser.connectToHost(QHostAddress::LocalHost, window_->http_view()->port());
  ASSERT_TRUE(browser.waitForConnected(5000));
  browser.write("GET /stream.mjpg HTTP/1.1\r\nHost: localhost\r\n\r\n");
  ASSERT_TRUE(Until([&] { return Logic().web_viewers() == 1; }));
  EXPECT_EQ(command_->Texts(), (std::vector<std::string>{"START 2201, 0, 300000"}));
  EXPECT_TRUE(receiver_->receiving);

  video::BitmapInfoHeader mjpg{};
  mjpg.biWidth = 320;
  mjpg.biHeight = 240;
  mjpg.biBitCount = 24;
  mjpg.biCompression = video::MakeFourCC('M', 'J', 'P', 'G');
  const std::vector<uint8_t> frame{0xFF, 0xD8, 'p', 'i', 'c', 0xFF, 0xD9, 0, 0};
  QByteArray got;
  for (int i = 0; i < 3; ++i) {
    Logic().OnFrame(reinterpret_cast<std::intptr_t>(&mjpg),
                    reinterpret_cast<std::intptr_t>(frame.data()), int32_t(frame.size()));
    ASSERT_TRUE(Until([&] {
      got += browser.readAll();
      return got.count("\xFF\xD8pic\xFF\xD9") == i + 1;
    }));
  }
  EXPECT_TRUE(got.startsWith("HTTP/1.1 200 OK\r\n")) << got.left(40).toStdString();
  EXPECT_TRUE(got.contains("Content-Type: multipart/x-mixed-replace; boundary=videokitframe"));
  EXPECT_EQ(got.count("\r\n--videokitframe\r\n"), 4);  // one before each part, one after it
  EXPECT_EQ(got.count("Content-Type: image/jpeg\r\nContent-Length: 7\r\n\r\n"), 3);

  // The last viewer's departure ends the upstream stream as the last receiver's does.
  browser.disconnectFromHost();
  ASSERT_TRUE(Until([&] { return Logic().web_viewers() == 0; }));
  EXPECT_EQ(command_->Texts(), (std::vector<std::string>{"START 2201, 0, 300000", "STOP 2201"}));
  EXPECT_FALSE(receiver_->receiving);
}

// "Im Browser zeigen (HTTP)..." asks for the port, and a second choice closes the view.
TEST_F(ProxyTest, MenuHttpAsksForThePortAndTogglesTheView) {
  ASSERT_EQ(base::MessageOf(Logic().Load()), "");
  QAction* menu_http = Child<QAction>("menu_http");
  ASSERT_TRUE(menu_http);
  EXPECT_FALSE(menu_http->isChecked());  // off by default
  EXPECT_EQ(menu_http->text(), "Im Browser zeigen (HTTP)...");

  dialogs_.input_answers = {"99999"};
  menu_http->trigger();
  ASSERT_EQ(dialogs_.inputs_asked.size(), 1u);
  EXPECT_EQ(dialogs_.inputs_asked[0].text, "HTTP-Port:");
  EXPECT_EQ(dialogs_.input_defaults[0], "8080");
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Port außerhalb des gültigen Bereichs: 99999");
  EXPECT_EQ(window_->http_view(), nullptr);
  EXPECT_FALSE(menu_http->isChecked());

  // A port another program holds is named.
  QTcpServer holder;
  ASSERT_TRUE(holder.listen(QHostAddress::Any, 0));
  dialogs_.input_answers = {std::to_string(holder.serverPort())};
  menu_http->trigger();
  ASSERT_EQ(dialogs_.asked.size(), 2u);
  EXPECT_EQ(dialogs_.asked[1].text.rfind("Der HTTP-Port " + std::to_string(holder.serverPort()) +
                                             " kann nicht geöffnet werden: ",
                                         0),
            0u)
      << dialogs_.asked[1].text;
  EXPECT_FALSE(menu_http->isChecked());

  const quint16 free_port = holder.serverPort();
  holder.close();
  dialogs_.input_answers = {std::to_string(free_port)};
  menu_http->trigger();
  ASSERT_NE(window_->http_view(), nullptr);
  EXPECT_EQ(window_->http_view()->port(), free_port);
  EXPECT_TRUE(menu_http->isChecked());
  menu_http->trigger();  // chosen again: closed, without a question
  EXPECT_EQ(window_->http_view(), nullptr);
  EXPECT_FALSE(menu_http->isChecked());
  EXPECT_EQ(dialogs_.inputs_asked.size(), 3u);
}

}  // namespace
