// The sender's logic without widgets: device choice, recording, menu enabling, presets, the
// options and their errors, on the test stand-ins of the controls.
#include "sender/sender_logic.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <thread>

#include <QCoreApplication>

#include <gtest/gtest.h>

#include "apps/common/fake_controls.h"
#include "apps/common/fake_verbindungen_form.h"
#include "apps/common/scripted_user_dialogs.h"
#include "sender/sender_script.h"
#include "support/temp_system_root.h"
#include "video/bitmap_info_header.h"

namespace sender {
namespace {

// The status lines as texts; no view is open.
class FakeDisplay : public SenderDisplay {
 public:
  void SetStatusZeile1(const std::string& text) override { status1 = text; }
  void SetStatusZeile2(const std::string& text) override { status2 = text; }
  std::string StatusZeile2() override { return status2; }
  com::Ptr<video::_DVideoShow> ViewShow(SenderView) override { return nullptr; }
  void SetViewCaption(SenderView, const std::string&) override {}
  std::string status1, status2;
};

class SenderLogicTest : public ::testing::Test {
 protected:
  // The logic with these camera names, loaded on command port 2000.
  void Make(std::vector<std::string> devices = {}) {
    capture_->devices = std::move(devices);
    logic_ = std::make_unique<SenderLogic>(
        SenderControls{capture_, encoder_, decoder_, fakes::Make<fakes::FakeFrameControl>(),
                       command_, probe_},
        form_, display_, dialogs_, [this] { return clock_ += 0.04; });
    logic_->on_menus_changed = [this] { ++menus_changed_; };
    logic_->on_capture_started = [this] { ++capture_started_; };
    ASSERT_EQ(base::MessageOf(logic_->Load()), "");
  }
  const SenderMenus& menus() { return logic_->menus(); }
  std::string Apply(const std::vector<std::string>& args) {
    const auto o = ParseSenderOptions(args);
    EXPECT_TRUE(o) << base::MessageOf(o);
    return o ? base::MessageOf(logic_->ApplyOptions(*o)) : base::MessageOf(o);
  }
  std::string File(const std::string& name, const std::string& content) {
    const std::string path = (root_.path() / name).string();
    std::ofstream(path) << content;
    return path;
  }
  void Frame() {
    static video::BitmapInfoHeader header{40, 4, 4, 1, 24, 0, 48};
    static uint8_t data[100];
    capture_->RaiseFrame(reinterpret_cast<std::intptr_t>(&header),
                         reinterpret_cast<std::intptr_t>(data), sizeof data);
  }

  kit_test::TempSystemRoot root_;
  com::Ptr<fakes::FakeVideoCapture> capture_ = fakes::Make<fakes::FakeVideoCapture>();
  com::Ptr<fakes::FakeCodec> encoder_ = fakes::Make<fakes::FakeCodec>();
  com::Ptr<fakes::FakeCodec> decoder_ = fakes::Make<fakes::FakeCodec>();
  com::Ptr<fakes::FakeCodec> probe_ = fakes::Make<fakes::FakeCodec>();
  com::Ptr<fakes::FakeCommand> command_ = fakes::Make<fakes::FakeCommand>();
  FakeVerbindungenForm form_;
  FakeDisplay display_;
  ScriptedUserDialogs dialogs_;
  double clock_ = 0;
  std::unique_ptr<SenderLogic> logic_;
  int menus_changed_ = 0;
  int capture_started_ = 0;
};

TEST_F(SenderLogicTest, LoadListsTheNamedDevicesAndListensOnTheCommandPort) {
  capture_->preview_rate = 1;
  Make({"Kamera A", "", "Testbild"});
  ASSERT_EQ(menus().devices.size(), 2u);
  EXPECT_EQ(menus().devices.at(0).caption, "Kamera A");
  EXPECT_TRUE(menus().devices.at(0).enabled);
  EXPECT_EQ(menus().devices.at(2).caption, "Testbild");
  EXPECT_FALSE(menus().devices.at(2).checked);
  EXPECT_TRUE(menus().preview_checked);
  EXPECT_TRUE(menus().quittung_checked);
  EXPECT_TRUE(menus().qualitaet_checked);
  EXPECT_GT(menus_changed_, 0);
  EXPECT_EQ(command_->listen_port, 2000);
  EXPECT_FALSE(capture_->capture);  // capture stays off until a source is chosen
}

TEST_F(SenderLogicTest, WithoutCaptureDriverOnlyTheDisabledDesignEntryRemains) {
  Make();
  ASSERT_EQ(menus().devices.size(), 1u);
  EXPECT_EQ(menus().devices.at(0).caption, "(keine Kamera verfügbar)");
  EXPECT_FALSE(menus().devices.at(0).enabled);
  EXPECT_FALSE(menus().preview_checked);
  EXPECT_EQ(Apply({"--device", "0"}), "Kein Aufnahmegerät 0 vorhanden");
}

TEST_F(SenderLogicTest, DeviceChoiceMovesTheCheckAndTheCheckedOneAgainStopsCapture) {
  Make({"Kamera A", "Testbild"});
  struct Step {
    int16_t choose;
    int checked;  // the checked entry afterwards, -1 for none
    bool capture;
    int16_t device_nr;
  } steps[] = {
      {1, 1, true, 1},    // picks device 1
      {0, 0, true, 0},    // the check mark moves
      {0, -1, false, 0},  // the checked one again: capture off
      {5, -1, false, 0},  // no such entry: nothing
      {1, 1, true, 1},
  };
  for (const Step& s : steps) {
    logic_->MenuDevice(s.choose);
    SCOPED_TRACE(s.choose);
    for (const auto& [index, entry] : menus().devices)
      EXPECT_EQ(entry.checked, index == s.checked) << index;
    EXPECT_EQ(capture_->capture, s.capture);
    EXPECT_EQ(capture_->device_nr, s.device_nr);
  }
  EXPECT_EQ(capture_started_, 3);  // every time capture was switched on
  // Playing a film clears the device's check mark.
  logic_->MenuAvi(false);  // cancelled: nothing changes
  EXPECT_TRUE(menus().devices.at(1).checked);
  dialogs_.input_answers = {File("film.avi", "RIFF")};
  logic_->MenuAvi(true);
  EXPECT_FALSE(menus().devices.at(1).checked);
  EXPECT_TRUE(capture_->loop);
  EXPECT_TRUE(dialogs_.asked.empty());
}

TEST_F(SenderLogicTest, ADeviceThatEndsByItselfIsReportedAndTheListFollows) {
  Make({"Kamera A", "Kamera B", "Testbild"});
  logic_->MenuDevice(1);
  capture_->devices = {"Kamera A", "Testbild"};
  capture_->RaiseCaptureEnded("Kamera B was unplugged");
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Die Aufnahme ist beendet: Kamera B was unplugged");
  EXPECT_EQ(dialogs_.asked[0].icon, apps::MsgIcon::kExclamation);
  struct Want {
    int16_t index;
    const char* caption;
    bool enabled, visible;
  } want[] = {
      {0, "Kamera A", true, true}, {1, "Testbild", true, true}, {2, "Testbild", false, false}};
  for (const Want& w : want) {
    const DeviceEntry& e = menus().devices.at(w.index);
    EXPECT_EQ(e.caption, w.caption) << w.index;
    EXPECT_EQ(e.enabled, w.enabled) << w.index;
    EXPECT_EQ(e.visible, w.visible) << w.index;
    EXPECT_FALSE(e.checked) << w.index;
  }
  capture_->devices = {};
  capture_->RaiseCaptureEnded("gone");
  EXPECT_EQ(menus().devices.at(0).caption, "(keine Kamera verfügbar)");
  EXPECT_FALSE(menus().devices.at(0).enabled);
  EXPECT_TRUE(menus().devices.at(0).visible);
}

TEST_F(SenderLogicTest, RecordingFollowsTheSequenceEntry) {
  Make({"Testbild"});
  logic_->MenuSequence();  // no answer: cancelled
  ASSERT_EQ(dialogs_.inputs_asked.size(), 1u);
  EXPECT_EQ(dialogs_.inputs_asked[0].text, "AVI-Dateiname");
  EXPECT_EQ(dialogs_.inputs_asked[0].title, "Mitschneiden als Avi - Sequenz");
  EXPECT_FALSE(menus().saveasavi1_checked);
  EXPECT_FALSE(capture_->recording);
  dialogs_.input_answers = {"clip.avi"};
  logic_->MenuSequence();
  EXPECT_TRUE(menus().saveasavi1_checked);
  EXPECT_TRUE(capture_->recording);
  EXPECT_EQ(capture_->sequence, "clip.avi");
  logic_->MenuSequence();  // checked: stops without asking
  EXPECT_EQ(dialogs_.inputs_asked.size(), 2u);
  EXPECT_FALSE(menus().saveasavi1_checked);
  EXPECT_FALSE(capture_->recording);
  logic_->MenuSingleFrame();  // cancelled
  EXPECT_EQ(capture_->single, "");
  dialogs_.input_answers = {"one.avi"};
  logic_->MenuSingleFrame();
  EXPECT_EQ(dialogs_.inputs_asked.back().title, "Mitschneiden als Avi - einzelnes Bild");
  EXPECT_EQ(capture_->single, "one.avi");
}

TEST_F(SenderLogicTest, MenusEnableTheirEntriesWhenTheyOpen) {
  Make({"Testbild"});
  auto open_all = [this] {
    logic_->DateiOpening();
    logic_->EditOpening();
    logic_->OptionenOpening();
  };
  struct Expect {
    bool capturing, saveasavi, copy, format, source, display, compression;
  } cases[] = {
      // The stand-in answers DlgFormatQuery true and the other two queries false.
      {false, false, false, true, false, false, false},
      {true, true, true, true, false, false, true},
  };
  for (const Expect& e : cases) {
    capture_->capture = e.capturing;
    const int changed = menus_changed_;
    open_all();
    SCOPED_TRACE(e.capturing);
    EXPECT_EQ(menus().saveasavi_enabled, e.saveasavi);
    EXPECT_EQ(menus().copy_enabled, e.copy);
    EXPECT_EQ(logic_->CopyAllowed(), e.copy);
    EXPECT_EQ(menus().dlg_format_enabled, e.format);
    EXPECT_EQ(menus().dlg_source_enabled, e.source);
    EXPECT_EQ(menus().dlg_display_enabled, e.display);
    EXPECT_EQ(menus().dlg_compression_enabled, e.compression);
    EXPECT_GT(menus_changed_, changed);  // the window follows
  }
  // Closed, the copy entry leaves the check to CopyAllowed (its shortcut still reaches it).
  capture_->capture = false;
  logic_->EditOpening();
  EXPECT_FALSE(menus().copy_enabled);
  logic_->EditClosed();
  EXPECT_TRUE(menus().copy_enabled);
  EXPECT_FALSE(logic_->CopyAllowed());
}

TEST_F(SenderLogicTest, OptionEntriesFlipTheirMarksAndActOnThePipeline) {
  Make();
  logic_->MenuPreview();
  EXPECT_TRUE(menus().preview_checked);
  EXPECT_EQ(capture_->preview_rate, 40);
  logic_->MenuPreview();
  EXPECT_FALSE(menus().preview_checked);
  EXPECT_EQ(capture_->preview_rate, 0);

  // With the quality option off, a receiver's empty buffer no longer raises the quality.
  EXPECT_EQ(command_->Deliver("pc", "START 3000, 0, 400000"), "");
  Frame();
  EXPECT_EQ(encoder_->quality, 8000);
  logic_->MenuQualitaet();
  EXPECT_FALSE(menus().qualitaet_checked);
  Frame();
  EXPECT_EQ(encoder_->quality, 8000);
  // With the acknowledgement option off, a silent UDP receiver stays.
  logic_->MenuQuittung();
  EXPECT_FALSE(menus().quittung_checked);
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(logic_->verb().Count(), 1);
  // On again, the silence is counted on from the two frames before: 48 more make 50, and
  // the next one is too many.
  logic_->MenuQuittung();
  for (int i = 0; i < 48; ++i) Frame();
  EXPECT_EQ(logic_->verb().Count(), 1);
  Frame();
  EXPECT_EQ(logic_->verb().Count(), 0);
}

TEST_F(SenderLogicTest, CodecPresetsSetCodecQualityAndKeyFrame) {
  Make();
  struct Want {
    const char* menu;
    const char* codec;
    int quality, key_frame;
  } want[] = {{"menu_codec_indeo", "iv32", 6500, 9}, {"menu_codec_video1", "msvc", 8000, 9}};
  ASSERT_EQ(std::size(kCodecPresets), std::size(want));
  for (size_t i = 0; i < std::size(want); ++i) {
    EXPECT_STREQ(kCodecPresets[i].menu, want[i].menu);
    logic_->MenuCodecPreset(kCodecPresets[i]);
    EXPECT_EQ(encoder_->codec, want[i].codec);
    EXPECT_EQ(encoder_->quality, want[i].quality);
    EXPECT_EQ(encoder_->key_frame, want[i].key_frame);
  }
  logic_->MenuNoCodec();
  EXPECT_EQ(encoder_->codec, "");
  logic_->MenuSelectCodec();
  EXPECT_EQ(encoder_->select_calls, 1);
  // A codec the encoder refuses is shown, with the window's caption.
  logic_->MenuCodecPreset(CodecPreset{"x", "x", "none", 1, 1});
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "Codec Not Found");
  EXPECT_EQ(dialogs_.asked[0].title, "Video-Sender");
}

// A codec that does not open here, and one that opens but refuses the captured frames.
void Machine(fakes::FakeCodec& codec) {
  codec.no_encoder = {"ABCD", "iv32"};
  codec.refuses_frames = {"H263"};
}

TEST_F(SenderLogicTest, AFailedCodecChangeKeepsWhatRanBefore) {
  Machine(*encoder_);
  Machine(*probe_);
  Make();
  logic_->MenuQualitaet();  // the quality stays where it is set
  ASSERT_EQ(logic_->OnCommand("pc", "START 3000,0,400000"), "");
  Frame();  // the format of the captured frames is known
  const int encoded = encoder_->encoded;
  struct Case {
    std::function<std::string()> change;
    std::string error;
  } cases[] = {
      {[&] { return logic_->OnCommand("pc", "CODEC ABCD,5000,9"); },
       "Unable to Open the following Codec: ABCD"},
      {[&] { return logic_->OnCommand("pc", "CODEC iv32,6500,9"); },
       "Unable to Open the following Codec: iv32"},
      {[&] { return logic_->OnCommand("pc", "CODEC H263,5000,9"); }, "Compress-Error"},
      {[&] {
         logic_->MenuCodecPreset(kCodecPresets[0]);
         return dialogs_.asked.empty() ? std::string() : dialogs_.asked.back().text;
       },
       "Unable to Open the following Codec: iv32"},
      {[&] {
         encoder_->dialog_choice = "H263";
         logic_->MenuSelectCodec();
         return dialogs_.asked.empty() ? std::string() : dialogs_.asked.back().text;
       },
       "Compress-Error"},
      {[&] {
         return Apply({"--codec", "ABCD", "--quality", "100"});
       },
       "Unable to Open the following Codec: ABCD"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.change(), c.error);
    EXPECT_EQ(encoder_->codec, "MJPG") << c.error;
    EXPECT_EQ(encoder_->quality, 7500);
    EXPECT_EQ(encoder_->key_frame, 15);
    Frame();
  }
  // Every frame went on through the old codec.
  EXPECT_EQ(encoder_->encoded, encoded + int(std::size(cases)));
  EXPECT_EQ(logic_->OnCommand("pc", "CODEC"), "Codec=MJPG:7500:15");
}

TEST_F(SenderLogicTest, ACodecThatFailsAtItsFirstFrameIsTakenBack) {
  Machine(*encoder_);
  Machine(*probe_);
  Make();
  // No frame captured yet: nothing to try the codec on, so the change is granted.
  EXPECT_EQ(logic_->OnCommand("pc", "CODEC H263,5000,9"), "");
  EXPECT_EQ(encoder_->codec, "H263");
  ASSERT_EQ(logic_->OnCommand("pc", "START 3000,0,400000"), "");
  Frame();  // refused: what ran before comes back
  EXPECT_EQ(encoder_->codec, "MJPG");
  EXPECT_EQ(encoder_->quality, 7500);
  EXPECT_EQ(encoder_->key_frame, 15);
  Frame();
  EXPECT_EQ(encoder_->encoded, 1);
  // A change a frame has carried stays, even when a later frame fails.
  EXPECT_EQ(logic_->OnCommand("pc", "CODEC msvc,8000,9"), "");
  Frame();
  encoder_->refuses_frames.insert("msvc");
  Frame();
  EXPECT_EQ(encoder_->codec, "msvc");
}

TEST_F(SenderLogicTest, APresetThatCannotEncodeHereIsDisabledAndSaysWhy) {
  Machine(*probe_);
  Make();
  ASSERT_EQ(std::string(kCodecPresets[0].codec), "iv32");
  EXPECT_FALSE(menus().presets[0].enabled);
  EXPECT_NE(menus().presets[0].tooltip.find("\"iv32\""), std::string::npos)
      << menus().presets[0].tooltip;
  EXPECT_TRUE(menus().presets[1].enabled);
  EXPECT_EQ(menus().presets[1].tooltip, "");
  EXPECT_EQ(probe_->codec, "");  // the spare control holds nothing
}

TEST_F(SenderLogicTest, TheFilePromptsOfferAFileDialogAndATypedNameStillWorks) {
  Make({"Testbild"});
  logic_->MenuDevice(0);
  const std::string film = File("film.avi", "RIFF");
  dialogs_.input_answers = {"seq.avi", "bild.avi", film, film};
  logic_->MenuSequence();
  logic_->MenuSingleFrame();
  logic_->MenuAvi(false);
  logic_->MenuAvi(true);
  // Recording asks for a file to write, playing for one to read.
  EXPECT_EQ(dialogs_.file_boxes, (std::vector<bool>{true, true, false, false}));
  ASSERT_EQ(dialogs_.inputs_asked.size(), 4u);
  EXPECT_EQ(dialogs_.inputs_asked[0].title, "Mitschneiden als Avi - Sequenz");
  EXPECT_EQ(dialogs_.inputs_asked[3].title, "AVI abspielen (endlos)");
  EXPECT_EQ(capture_->played, film);
  EXPECT_EQ(capture_->sequence, "seq.avi");
  EXPECT_EQ(capture_->single, "bild.avi");
}

TEST(SenderOptionsTest, ParsesAndRefuses) {
  // The options of a parse that has to succeed.
  auto parsed = [](const std::vector<std::string>& args) {
    const auto o = ParseSenderOptions(args);
    EXPECT_TRUE(o) << base::MessageOf(o);
    return o.value_or(SenderOptions{});
  };
  EXPECT_TRUE(parsed({"--help"}).help);
  const SenderOptions loop = parsed({"--avi-loop", "x.avi", "--port", "2345"});
  EXPECT_EQ(loop.avi_loop, "x.avi");
  EXPECT_EQ(loop.port, 2345);
  EXPECT_EQ(parsed({"--device", "0", "--record", "a.mp4"}).record, "a.mp4");
  EXPECT_EQ(parsed({"--url", "rtsp://cam/live"}).url, "rtsp://cam/live");
  const SenderOptions plain = parsed({});
  EXPECT_EQ(plain.port, 2000);
  EXPECT_FALSE(plain.help);
  struct Case {
    std::vector<std::string> args;
    const char* error;
  } bad[] = {
      {{"--device"}, "--device erwartet einen Wert"},
      {{"--device", "x"}, "Ungültiger Wert für --device: x"},
      {{"--quality", "20000"}, "Ungültiger Wert für --quality: 20000"},
      {{"--codec", "MJPEG"}, "--codec erwartet einen Code aus vier Zeichen: MJPEG"},
      {{"--device", "0", "--avi", "a.avi"},
       "Nur eine Quelle: --device, --avi, --avi-loop oder --url"},
      {{"--url", "rtmp://h/a", "--avi", "a.avi"},
       "Nur eine Quelle: --device, --avi, --avi-loop oder --url"},
      {{"--avi", "a.avi", "--record", "a.mkv"}, "--record gilt nur mit --device"},
      {{"--record"}, "--record erwartet einen Wert"},
      {{"--bogus"}, "Unbekannte Option: --bogus"},
  };
  for (const auto& c : bad) EXPECT_EQ(base::MessageOf(ParseSenderOptions(c.args)), c.error);
}

TEST_F(SenderLogicTest, OptionsThatCannotBeCarriedOutSayWhy) {
  Make({"Kamera", "Testbild"});
  const std::string empty = File("leer.avi", "");
  const std::string dir = root_.path().string();
  const std::string missing = (root_.path() / "fehlt.avi").string();
  struct Case {
    std::vector<std::string> args;
    std::string error;
  } cases[] = {
      {{"--device", "5"}, "Kein Aufnahmegerät 5 vorhanden"},
      {{"--codec", "none"}, "Codec Not Found"},
      {{"--avi", missing},
       "Die Datei \"" + missing + "\" kann nicht abgespielt werden: nicht vorhanden"},
      {{"--avi-loop", empty}, "Die Datei \"" + empty + "\" kann nicht abgespielt werden: leer"},
      {{"--avi", dir}, "Die Datei \"" + dir + "\" kann nicht abgespielt werden: keine Datei"},
      {{"--avi", File("film.avi", "RIFF")}, ""},
      {{"--device", "1"}, ""},
      {{"--device", "1", "--record", "rec.mkv"}, ""},
  };
  for (const Case& c : cases) {
    capture_->played.clear();
    EXPECT_EQ(Apply(c.args), c.error) << c.args[0];
    // The control gets the film whatever it is, as from the menu, and stays silent about it.
    if (c.args[0].starts_with("--avi")) {
      EXPECT_EQ(capture_->played, c.args[1]);
    }
  }
  EXPECT_TRUE(capture_->capture);
  EXPECT_TRUE(menus().devices.at(1).checked);
  // --record starts the sequence once the device captures, as "Sequenz" would.
  EXPECT_EQ(capture_->sequence, "rec.mkv");
  EXPECT_TRUE(menus().saveasavi1_checked);
}

TEST_F(SenderLogicTest, AFilmFromTheMenuThatCannotBePlayedIsReported) {
  Make();
  const std::string missing = (root_.path() / "fehlt.avi").string();
  dialogs_.input_answers = {missing};
  logic_->MenuAvi(false);
  EXPECT_EQ(dialogs_.inputs_asked.back().title, "AVI abspielen");
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text,
            "Die Datei \"" + missing + "\" kann nicht abgespielt werden: nicht vorhanden");
  EXPECT_EQ(dialogs_.asked[0].title, "Video-Sender");
}

TEST_F(SenderLogicTest, FilmFileProblems) {
  EXPECT_TRUE(CheckFilmFile(File("gut.avi", "RIFF")));
  EXPECT_EQ(base::MessageOf(CheckFilmFile(File("leer.avi", ""))), "leer");
  EXPECT_EQ(base::MessageOf(CheckFilmFile((root_.path() / "fehlt.avi").string())),
            "nicht vorhanden");
  EXPECT_EQ(base::MessageOf(CheckFilmFile(root_.path().string())), "keine Datei");
  if (geteuid() != 0) {  // root reads every file
    const std::string locked = File("gesperrt.avi", "RIFF");
    chmod(locked.c_str(), 0);
    const base::Result<void> refused = CheckFilmFile(locked);
    EXPECT_EQ(base::MessageOf(refused), "nicht lesbar (Permission denied)");
    EXPECT_EQ(refused.error().code, EACCES);
  }
}

TEST_F(SenderLogicTest, UnloadStopsCaptureAndListening) {
  Make({"Testbild"});
  logic_->MenuDevice(0);
  ASSERT_TRUE(capture_->capture);
  logic_->Unload();
  EXPECT_FALSE(capture_->capture);
  EXPECT_EQ(command_->listen_port, 0);
}

TEST_F(SenderLogicTest, CommandsGoThroughTheListAndAreAnswered) {
  Make();
  EXPECT_EQ(command_->Deliver("pc", "START 3000, 1, 400000"), "");
  EXPECT_EQ(logic_->verb().Count(), 1);
  EXPECT_EQ(command_->Deliver("pc", "CODEC"), "Codec=MJPG:7500:15");
  logic_->FlipConnectionZero();
  EXPECT_FALSE(form_.Rate(0).sending);
  logic_->OnDisconnect(0);
  EXPECT_EQ(logic_->verb().Count(), 0);
}

}  // namespace
}  // namespace sender

namespace sender {
namespace {

TEST_F(SenderLogicTest, ScriptLinesActAsTheMenus) {
  Machine(*encoder_);
  Machine(*probe_);
  Make({"Kamera", "Testbild"});
  const std::string film = File("film.avi", "RIFF");
  const std::string missing = (root_.path() / "fehlt.avi").string();
  struct Case {
    std::string line;
    std::string out;
  } cases[] = {
      {"", ""},
      {"device 1", "capture on"},
      {"device 7", "refused: Kein Aufnahmegerät 7 vorhanden"},
      {"codec", "codec=\"MJPG:7500:15\""},
      {"codec-set ABCD,5000,9", "refused: Unable to Open the following Codec: ABCD"},
      {"codec-set msvc,8000,9", "codec set"},
      {"preset 1", "refused: Unable to Open the following Codec: iv32"},
      {"preset 2", "codec set"},
      {"codec", "codec=\"msvc:8000:9\""},
      {"ack off", "ack off"},
      {"quality off", "quality off"},
      {"quality maybe", "usage: quality on|off"},
      {"record " + (root_.path() / "seq.avi").string(), "recording"},
      {"record-stop", "recording stopped"},
      {"snapshot bild.avi", "saved"},
      {"device off", "capture off"},
      {"film " + film, "playing"},
      {"film-loop " + missing,
       "refused: Die Datei \"" + missing + "\" kann nicht abgespielt werden: nicht vorhanden"},
      {"film-stop", "film stopped"},
      {"nocodec", "codec set"},
      {"hello", "unknown command: hello"},
  };
  for (const Case& c : cases) {
    bool quit = false;
    EXPECT_EQ(RunScriptLine(*logic_, c.line, quit), c.out) << c.line;
    EXPECT_FALSE(quit);
  }
  EXPECT_FALSE(menus().quittung_checked);
  EXPECT_FALSE(menus().qualitaet_checked);
  EXPECT_FALSE(menus().saveasavi1_checked);
  EXPECT_EQ(capture_->single, "bild.avi");
  EXPECT_EQ(encoder_->codec, "");
  EXPECT_TRUE(dialogs_.asked.empty());  // nothing waited for a person
  bool quit = false;
  EXPECT_EQ(RunScriptLine(*logic_, "quit", quit), "");
  EXPECT_TRUE(quit);
}

}  // namespace
}  // namespace sender

namespace sender {
namespace {

// Runs the event loop until `done` or `ms` have passed.
bool PumpUntilDone(const std::function<bool()>& done, int ms) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
  while (!done() && std::chrono::steady_clock::now() < end) {
    QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return done();
}

TEST_F(SenderLogicTest, ANetworkStreamPlaysByUrlAndItsSilenceAndBreaksAreReported) {
  Make({"Testbild"});
  logic_->MenuDevice(0);
  const std::string url = "rtsp://kamera.local/stream1";
  dialogs_.input_answers = {url};
  logic_->MenuUrl();
  ASSERT_EQ(dialogs_.inputs_asked.size(), 1u);
  EXPECT_EQ(dialogs_.inputs_asked[0].title, "Netzwerkstrom (URL)");
  EXPECT_EQ(capture_->played, url);  // the capture control plays it as a film
  EXPECT_FALSE(menus().devices.at(0).checked);
  // Frames keep the status line; none for a while, and it says the stream is being reopened.
  Frame();
  EXPECT_NE(display_.status1, StreamWatch::SilentText(url));
  ASSERT_TRUE(PumpUntilDone([&] { return display_.status1 == StreamWatch::SilentText(url); },
                            StreamWatch::kSilenceMs + 2000));
  Frame();
  Frame();
  EXPECT_EQ(display_.status1, "25.0 fps ");
  // Each break the control tells is counted beside the rate, until another source plays.
  for (const auto& [count, text] : std::vector<std::pair<int, std::string>>{
           {1, "25.0 fps, 1 Unterbrechung"}, {12, "25.0 fps, 12 Unterbrechungen"}}) {
    capture_->RaiseStreamInterrupted(count);
    Frame();
    EXPECT_EQ(display_.status1, text);
  }
  logic_->MenuDevice(0);
  Frame();
  EXPECT_EQ(display_.status1, "25.0 fps ");
  logic_->MenuDevice(0);
  ASSERT_TRUE(logic_->PlayStream(url));
  Frame();
  EXPECT_EQ(display_.status1, "25.0 fps ");
  // The input box offers the last URL; Esc ends the watch with the stream.
  dialogs_.input_answers = {""};
  logic_->MenuUrl();
  EXPECT_EQ(dialogs_.input_defaults.back(), url);
  logic_->StopAvi();
  display_.status1 = "x";
  PumpUntilDone([] { return false; }, StreamWatch::kSilenceMs + 600);
  EXPECT_EQ(display_.status1, "x");
  // Not a URL: said so, and nothing plays.
  capture_->played.clear();
  EXPECT_EQ(Apply({"--url", "kamera"}), "Keine URL: \"kamera\" (etwa rtsp://kamera/stream)");
  EXPECT_EQ(capture_->played, "");
}

}  // namespace
}  // namespace sender
