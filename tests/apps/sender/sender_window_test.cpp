#include <unistd.h>

#include <filesystem>
#include <fstream>

#include <QClipboard>
#include <QCloseEvent>
#include <QGuiApplication>
#include <QImage>
#include <QMouseEvent>
#include <QShortcut>
#include <QToolButton>

#include "apps/sender/sender_fixture.h"
#include "common/wrapping_menu_bar.h"

namespace {

using SenderWindowTest = SenderFixture;

TEST_F(SenderWindowTest, MenuCaptionsAndShortcuts) {
  MakeWindow();
  ASSERT_TRUE(load_ok_) << load_error_;
  EXPECT_EQ(window_->objectName(), "Main");
  EXPECT_EQ(window_->windowTitle(), "Video-Sender");
  struct Case {
    const char* name;
    const char* caption;
    const char* key;
  } cases[] = {
      {"menu_datei", "&Datei", ""},
      {"menu_saveasavi", "&Speichern als AVI", ""},
      {"menu_saveasavi1", "Sequenz", ""},
      {"menu_saveasavi2", "einzelnes Bild", ""},
      {"menu_d1", "", ""},
      {"menu_ende", "&Beenden", ""},
      {"menu_edit", "&Bearbeiten", ""},
      {"menu_copy", "&Kopieren", "Ctrl+Ins"},
      {"menu_quelle", "&Quelle", ""},
      {"menu_device(0)", "(keine Kamera verfügbar)", ""},
      {"menu_q1", "", ""},
      {"menu_avi", "Avi-Datei", "F6"},
      {"menu_avi_loop", "Avi-Datei (endlos)", "F7"},
      {"menu_codec", "&Komprimierung", ""},
      {"menu_selectcodec", "&Auswahl...", "F2"},
      {"menu_codec_indeo", "\"Intel Indeo 3.2\"-Codec", "F3"},
      {"menu_codec_video1", "\"Microsoft Video 1\"-Codec", "F4"},
      {"menu_nocodec", "keine Komprimierung", "F5"},
      {"menu_ansicht", "&Ansicht", ""},
      {"menu_ansicht_kamerabild", "Kamerabild", ""},
      {"menu_ansicht_encoderausgang", "Encoder-Ausgang", ""},
      {"menu_ansicht_decoderausgang", "Decoder-Ausgang", ""},
      {"menu_optionen", "&Optionen", ""},
      {"menu_preview", "Preview", ""},
      {"menu_o1", "", ""},
      {"menu_dlg_format", "&Format-Dialog", ""},
      {"menu_dlg_source", "&Source-Dialog", ""},
      {"menu_dlg_display", "&Display-Dialog", ""},
      {"menu_dlg_compression", "&Compression-Dialog", ""},
      {"menu_o2", "", ""},
      {"menu_quittung", "bei UDP Quittungen erforderlich", ""},
      {"menu_qualitaet", "Qualität je nach Pufferstand setzen", ""},
      {"menu_connections", "&Verbindungen", ""},
      {"menu_connection(0)", "VERBINDUNG", ""},
  };
  for (const auto& c : cases) {
    QAction* a = Find(c.name);
    if (!a) continue;
    EXPECT_EQ(a->text().toStdString(), c.caption) << c.name;
    EXPECT_EQ(a->shortcut().toString().toStdString(), c.key) << c.name;
  }
  // The design's "-" captions are separator lines, drawn without any text.
  for (const char* name : {"menu_d1", "menu_q1", "menu_o1", "menu_o2"})
    EXPECT_TRUE(Find(name)->isSeparator()) << name;
  EXPECT_TRUE(Find("menu_quittung")->isChecked());
  EXPECT_TRUE(Find("menu_qualitaet")->isChecked());
  EXPECT_FALSE(Find("menu_preview")->isChecked());
  EXPECT_FALSE(Find("menu_connections")->isEnabled());
  EXPECT_EQ(Text("StatusZeile1"), "fps ");
  EXPECT_EQ(Command().listen_port, 2000);
}

// Entry 0 exists even without a camera, as a disabled line that says so. Further entries are made
// just for further devices.
TEST_F(SenderWindowTest, WithoutCaptureDriverTheDeviceEntryStaysDisabled) {
  MakeWindow();
  QAction* device0 = Find("menu_device(0)");
  EXPECT_FALSE(device0->isEnabled());
  EXPECT_EQ(device0->text().toStdString(), "(keine Kamera verfügbar)");
  EXPECT_EQ(window_->findChild<QAction*>("menu_device(1)"), nullptr);
}

// The checked entry works as a switch: another device takes over the capture, while the same one
// again ends it and leaves no entry checked.
TEST_F(SenderWindowTest, ChoosingTheCheckedDeviceAgainStopsCapture) {
  MakeWindow({"Kamera A", "Testbild"});
  QAction* d0 = Find("menu_device(0)");
  QAction* d1 = Find("menu_device(1)");
  EXPECT_EQ(d1->text().toStdString(), "Testbild");
  EXPECT_TRUE(d0->isEnabled());
  d1->trigger();
  EXPECT_TRUE(d1->isChecked());
  EXPECT_TRUE(Capture().capture);
  EXPECT_EQ(Capture().device_nr, 1);
  d0->trigger();  // the check mark moves
  EXPECT_FALSE(d1->isChecked());
  EXPECT_TRUE(d0->isChecked());
  EXPECT_EQ(Capture().device_nr, 0);
  d0->trigger();
  EXPECT_FALSE(d0->isChecked());
  EXPECT_FALSE(Capture().capture);
}

// A camera unplugged while capturing: the sender stays up, says what happened and lists the
// devices that are left; the next choice starts one of them.
TEST_F(SenderWindowTest, AnUnpluggedCameraIsReportedAndLeavesTheDeviceList) {
  MakeWindow({"HD USB Camera", "USB2.0 PC Camera", "Testbild"});
  Find("menu_device(0)")->trigger();
  ASSERT_TRUE(Capture().capture);
  Capture().devices = {"USB2.0 PC Camera", "Testbild"};
  Capture().RaiseCaptureEnded("HD USB Camera (/dev/video0) was unplugged");
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text,
            "Die Aufnahme ist beendet: HD USB Camera (/dev/video0) was unplugged");
  EXPECT_EQ(dialogs_.asked[0].title, "Video-Sender");
  QAction* d0 = Find("menu_device(0)");
  QAction* d1 = Find("menu_device(1)");
  QAction* d2 = Find("menu_device(2)");
  EXPECT_EQ(d0->text().toStdString(), "USB2.0 PC Camera");
  EXPECT_EQ(d1->text().toStdString(), "Testbild");
  EXPECT_FALSE(d2->isVisible());
  for (QAction* a : {d0, d1, d2}) EXPECT_FALSE(a->isChecked()) << a->objectName().toStdString();
  d1->trigger();
  EXPECT_TRUE(Capture().capture);
  EXPECT_EQ(Capture().device_nr, 1);
  // The last camera gone too: the first entry says there is none.
  Capture().devices = {};
  Capture().RaiseCaptureEnded("USB2.0 PC Camera (/dev/video2) was unplugged");
  EXPECT_EQ(d0->text().toStdString(), "(keine Kamera verfügbar)");
  EXPECT_FALSE(d0->isEnabled());
  EXPECT_FALSE(d1->isVisible());
}

TEST_F(SenderWindowTest, ChoosingADeviceGrowsTheWindowToKeepRoomForTheStatusLines) {
  MakeWindow({"Testbild"});
  // A picture taller than the window leaves; the choice may come before the window shows
  // (the command line's --device).
  QWidget* picture = Find<QWidget>("VideoCapture1");
  picture->resize(320, 300);
  Find("menu_device(0)")->trigger();
  window_->show();
  ProcessEvents();
  QWidget* form = Find<QWidget>("Main_form");
  EXPECT_EQ(form->height(), 300 + 22);
  EXPECT_EQ(Find<QLabel>("StatusZeile1")->y(), 300 + 22 - 18);
  EXPECT_EQ(Find<QLabel>("StatusZeile2")->y(), 300 + 22 - 18);
  QLabel* status2 = Find<QLabel>("StatusZeile2");
  EXPECT_EQ(status2->width(), form->width() - status2->x());
  EXPECT_GE(status2->x(), Find<QLabel>("StatusZeile1")->geometry().right() + 1);
  // A later change of the capture size (the Format dialog) grows the window too, in width
  // as in height, and the status lines stay below the picture.
  picture->resize(640, 480);
  ProcessEvents();
  EXPECT_GE(form->width(), 640);
  EXPECT_EQ(form->height(), 480 + 22);
  for (const char* name : {"StatusZeile1", "StatusZeile2"}) {
    EXPECT_GE(Find<QLabel>(name)->y(), picture->geometry().bottom() + 1) << name;
    EXPECT_TRUE(Find<QLabel>(name)->autoFillBackground()) << name;
  }
  // A picture that fits leaves the window as it is.
  const int height = window_->height();
  Find("menu_device(0)")->trigger();
  picture->resize(160, 120);
  Find("menu_device(0)")->trigger();
  ProcessEvents();
  EXPECT_EQ(window_->height(), height);
}

TEST_F(SenderWindowTest, WithoutReceiverOrViewOnlyTheFormatIsShownAndNothingCompressed) {
  MakeWindow();
  Frame();
  EXPECT_EQ(Text("StatusZeile2"), " RGB(24)");
  // Without a receiver or an encoder or decoder view nobody needs the compressed frame, so the
  // encoder is left alone.
  EXPECT_EQ(Encoder().encoded, 0);
  Capture().compression = "YUY2";
  Capture().colors = 16;
  Frame();
  EXPECT_EQ(Text("StatusZeile2"), " YUY2(16)");
}

// After each compressed frame the quality follows the fill level of the send buffer: up by 500
// while it is empty, down by 500 when it is fuller, with 10000 as the upper limit.
TEST_F(SenderWindowTest, AReceiverGetsTheFramesAndTheQualityRisesBy500AFrame) {
  MakeWindow();
  EXPECT_EQ(Command().Deliver("pc", "START 3000, 0, 400000"), "");
  EXPECT_TRUE(Find("menu_connections")->isEnabled());
  EXPECT_EQ(Find("menu_connection(0)")->text().toStdString(), "pc:3000:UDP");
  EXPECT_TRUE(Rate(0).sending);
  Frame();
  EXPECT_EQ(Encoder().encoded, 1);
  EXPECT_EQ(Rate(0).sent.size(), 50u);  // the compressed half of the frame
  // The line shows 7500, the quality this frame was compressed with. The encoder already holds
  // 8000 for the next one.
  EXPECT_EQ(Text("StatusZeile2"), " RGB(24), MJPG:7500, 1/15, 100>50=50%, Puffer: 0%(0)");
  EXPECT_EQ(Encoder().quality, 8000);
  // From 8000 four frames reach 10000, and the other six show that it goes no higher.
  for (int i = 0; i < 10; ++i) Frame();
  EXPECT_EQ(Encoder().quality, 10000);
  // With the option off the quality stays; a fuller buffer lowers it.
  Rate(0).buffer_filled = 50;
  Frame();
  EXPECT_EQ(Encoder().quality, 9500);
  Find("menu_qualitaet")->trigger();
  Frame();
  EXPECT_EQ(Encoder().quality, 9500);
}

TEST_F(SenderWindowTest, SilentUdpReceiverIsDroppedUnlessTheOptionIsOff) {
  MakeWindow();
  Command().Deliver("pc", "START 3000, 0, 400000");
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(window_->logic().verb().Count(), 1);
  Command().Deliver("pc", "NOTIFY 3000,0");
  for (int i = 0; i < 50; ++i) Frame();
  EXPECT_EQ(window_->logic().verb().Count(), 1);
  Frame();
  EXPECT_EQ(window_->logic().verb().Count(), 0);
  EXPECT_FALSE(Rate(0).sending);
  Find("menu_quittung")->trigger();
  Command().Deliver("pc", "START 3000, 0, 400000");
  for (int i = 0; i < 60; ++i) Frame();
  EXPECT_EQ(window_->logic().verb().Count(), 1);
}

TEST_F(SenderWindowTest, ClosingTheEncoderViewKeepsCompressingForTheDecoderView) {
  MakeWindow();
  Find("menu_ansicht_encoderausgang")->trigger();
  Find("menu_ansicht_decoderausgang")->trigger();
  Find("menu_ansicht_decoderausgang")->trigger();  // at most one window per view
  ASSERT_EQ(shows_.size(), 2u);
  EXPECT_EQ(window_->View(sender::SenderView::kEncoder)->windowTitle(), "Encoder Ausgang");
  Frame();
  EXPECT_EQ(Encoder().encoded, 1);
  EXPECT_EQ(shows_[0]->draws, 1);
  EXPECT_EQ(Decoder().decoded, 1);
  EXPECT_EQ(shows_[1]->draws, 1);
  EXPECT_EQ(window_->View(sender::SenderView::kDecoder)->windowTitle(), "Decoder Ausgang: MJPG");
  window_->View(sender::SenderView::kEncoder)->close();
  EXPECT_EQ(window_->View(sender::SenderView::kEncoder), nullptr);
  Frame();
  EXPECT_EQ(Encoder().encoded, 2);
  EXPECT_EQ(Decoder().decoded, 2);
  EXPECT_EQ(shows_[0]->draws, 1);
  // The decoder view, named with its codec, is found by the part before ":".
  window_->View(sender::SenderView::kDecoder)->close();
  EXPECT_EQ(window_->View(sender::SenderView::kDecoder), nullptr);
  Frame();
  EXPECT_EQ(Encoder().encoded, 2);
  ProcessEvents();
}

// This view takes the frame as it comes from the camera, so it gives the encoder no reason to run.
TEST_F(SenderWindowTest, CameraViewDrawsTheRawFrameWithoutCompressing) {
  MakeWindow();
  Find("menu_ansicht_kamerabild")->trigger();
  Frame();
  ASSERT_EQ(shows_.size(), 1u);
  EXPECT_EQ(shows_[0]->draws, 1);
  EXPECT_EQ(Encoder().encoded, 0);
}

TEST_F(SenderWindowTest, CancellingTheSequenceInputBoxLeavesTheEntryUnchecked) {
  MakeWindow();
  QAction* sequence = Find("menu_saveasavi1");
  // With no scripted answer the input box counts as cancelled, and the check mark that the trigger
  // itself would set has to be taken back.
  sequence->trigger();  // no answer: cancelled
  ASSERT_EQ(dialogs_.inputs_asked.size(), 1u);
  EXPECT_EQ(dialogs_.inputs_asked[0].text, "AVI-Dateiname");
  EXPECT_EQ(dialogs_.inputs_asked[0].title, "Mitschneiden als Avi - Sequenz");
  EXPECT_FALSE(sequence->isChecked());
  EXPECT_FALSE(Capture().recording);
  dialogs_.input_answers = {"clip.avi"};
  sequence->trigger();
  EXPECT_TRUE(sequence->isChecked());
  EXPECT_EQ(Capture().sequence, "clip.avi");
  // A checked entry ends the recording and does not ask for a name.
  sequence->trigger();
  EXPECT_FALSE(sequence->isChecked());
  EXPECT_FALSE(Capture().recording);
  dialogs_.input_answers = {"one.avi"};
  Find("menu_saveasavi2")->trigger();
  EXPECT_EQ(dialogs_.inputs_asked.back().title, "Mitschneiden als Avi - einzelnes Bild");
  EXPECT_EQ(Capture().single, "one.avi");
}

TEST_F(SenderWindowTest, AviPlaybackAsksForTheFileAndClearsTheDeviceCheck) {
  MakeWindow({"Testbild"});
  Find("menu_device(0)")->trigger();
  // The default is the first *.avi of the current directory, matched without regard to case.
  const auto previous = std::filesystem::current_path();
  // The process ID in the name keeps test processes running at once out of each other's directory.
  const auto dir =
      std::filesystem::temp_directory_path() / ("sender_avi_" + std::to_string(getpid()));
  std::filesystem::create_directories(dir);
  for (const char* name : {"c.avi", "b.AVI", "a.txt"}) std::ofstream(dir / name) << "x";
  std::filesystem::current_path(dir);
  Find("menu_avi")->trigger();  // cancelled: nothing changes
  // The current directory belongs to the whole process. It is put back before the directory is
  // removed and before any check.
  std::filesystem::current_path(previous);
  std::filesystem::remove_all(dir);
  // a.txt does not match, and b.AVI comes before c.avi although its extension is in capitals.
  EXPECT_EQ(dialogs_.input_defaults.back(), "b.AVI");
  EXPECT_TRUE(Find("menu_device(0)")->isChecked());
  EXPECT_EQ(dialogs_.inputs_asked.back().title, "AVI abspielen");
  EXPECT_EQ(Capture().played, "");
  dialogs_.input_answers = {"film.avi"};
  Find("menu_avi_loop")->trigger();
  EXPECT_EQ(dialogs_.inputs_asked.back().title, "AVI abspielen (endlos)");
  EXPECT_EQ(Capture().played, "film.avi");
  EXPECT_TRUE(Capture().loop);
  EXPECT_FALSE(Find("menu_device(0)")->isChecked());
}

// A preset sets codec, quality and key frame together. No compression is an empty codec name, and
// the selection entry leaves the choice to the encoder's own dialog.
TEST_F(SenderWindowTest, CodecPresetsAndRejectedCodecs) {
  MakeWindow();
  Find("menu_codec_video1")->trigger();
  EXPECT_EQ(Encoder().codec, "msvc");
  EXPECT_EQ(Encoder().quality, 8000);
  EXPECT_EQ(Encoder().key_frame, 9);
  Find("menu_nocodec")->trigger();
  EXPECT_EQ(Encoder().codec, "");
  Find("menu_selectcodec")->trigger();
  EXPECT_EQ(Encoder().select_calls, 1);
}

TEST_F(SenderWindowTest, DisconnectRemovesThatConnection) {
  MakeWindow();
  Command().Deliver("a", "START 3000, 1, 400000");
  Command().Deliver("b", "START 3000, 1, 400000");
  ASSERT_EQ(window_->logic().verb().Count(), 2);
  Rate(1).RaiseDisconnect();
  EXPECT_EQ(window_->logic().verb().Count(), 1);
  EXPECT_EQ(window_->ConstantRate1(1), nullptr);
  EXPECT_EQ(window_->findChild<QAction*>("menu_connection(1)"), nullptr);
  ProcessEvents();  // the control is released after its event returned
  Rate(0).RaiseDisconnect();
  EXPECT_EQ(window_->logic().verb().Count(), 0);
  EXPECT_FALSE(Find("menu_connections")->isEnabled());
  EXPECT_TRUE(Find("menu_connection(0)")->isVisible());
}

TEST_F(SenderWindowTest, ConnectionMenuEntryAsksAndStops) {
  MakeWindow();
  Command().Deliver("a", "START 3000, 0, 400000");
  Command().Deliver("b", "START 3001, 0, 400000");
  dialogs_.answers = {apps::MsgResult::kYes};
  Find("menu_connection(1)")->trigger();
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].title, "b:3001:UDP");
  EXPECT_EQ(window_->logic().verb().Count(), 1);
  ProcessEvents();
}

TEST_F(SenderWindowTest, DoubleClickOnStatusLineTwoPausesConnectionZero) {
  MakeWindow();
  Command().Deliver("a", "START 3000, 0, 400000");
  QLabel* line = Find<QLabel>("StatusZeile2");
  // Sent straight to the label, so the test needs neither a visible window nor a real pointer. The
  // first double click pauses sending and the second resumes it, with the connection kept in the
  // list.
  QMouseEvent dbl(QEvent::MouseButtonDblClick, QPointF(5, 5), QPointF(5, 5), Qt::LeftButton,
                  Qt::LeftButton, Qt::NoModifier);
  QApplication::sendEvent(line, &dbl);
  EXPECT_FALSE(Rate(0).sending);
  QApplication::sendEvent(line, &dbl);
  EXPECT_TRUE(Rate(0).sending);
}

TEST_F(SenderWindowTest, CommandPortTakenFailsLoading) {
  port_taken_ = true;
  MakeWindow();
  EXPECT_FALSE(load_ok_);
  EXPECT_EQ(load_error_, "Der Befehlsport 2000 kann nicht geöffnet werden: Unable to Bind");
}

TEST_F(SenderWindowTest, ClosingStopsCaptureAndListeningAndClosesTheViews) {
  MakeWindow({"Testbild"});
  Find("menu_device(0)")->trigger();
  Find("menu_ansicht_kamerabild")->trigger();
  window_->close();
  EXPECT_FALSE(Capture().capture);
  EXPECT_EQ(Command().listen_port, 0);
  EXPECT_EQ(window_->View(sender::SenderView::kKamerabild), nullptr);
  ProcessEvents();
}

TEST_F(SenderWindowTest, MenusEnableTheirEntriesWhenOpened) {
  MakeWindow({"Testbild"});
  // Entries are enabled or disabled when their menu is about to open, so the signal is emitted by
  // hand. Before that an entry still shows its earlier state.
  auto open = [this](const char* name) { emit Find<QMenu>(name)->aboutToShow(); };
  open("menu_datei");
  EXPECT_FALSE(Find("menu_saveasavi")->isEnabled());
  open("menu_optionen");
  EXPECT_TRUE(Find("menu_dlg_format")->isEnabled());
  EXPECT_FALSE(Find("menu_dlg_source")->isEnabled());
  EXPECT_FALSE(Find("menu_dlg_compression")->isEnabled());
  Find("menu_device(0)")->trigger();
  open("menu_datei");
  open("menu_edit");
  open("menu_optionen");
  EXPECT_TRUE(Find("menu_saveasavi")->isEnabled());
  EXPECT_TRUE(Find("menu_copy")->isEnabled());
  EXPECT_TRUE(Find("menu_dlg_compression")->isEnabled());
  // The preview entry passes its rate to the capture control at once, without the menu being
  // opened again.
  Find("menu_preview")->trigger();
  EXPECT_EQ(Capture().preview_rate, 40);
}

TEST_F(SenderWindowTest, CopyWorksOnlyWhileCapturingAlsoByItsShortcut) {
  MakeWindow({"Testbild"});
  QClipboard* clipboard = QGuiApplication::clipboard();
  clipboard->setText("vorher");
  QAction* copy = Find("menu_copy");
  QMenu* edit = Find<QMenu>("menu_edit");
  // The shortcut can arrive while the menu is closed and the entry enabled, so the handler itself
  // must check that a capture is running.
  copy->trigger();  // Ctrl+Ins while idle
  EXPECT_EQ(clipboard->text(), "vorher");
  emit edit->aboutToShow();
  EXPECT_FALSE(copy->isEnabled());
  // Opening the menu while idle disabled the entry, and a disabled action ignores its shortcut.
  // Hiding the menu has to enable it again, or the copy below would do nothing.
  emit edit->aboutToHide();
  // Capturing, the shortcut copies without the menu having been opened again.
  Find("menu_device(0)")->trigger();
  copy->trigger();
  EXPECT_FALSE(clipboard->image().isNull());
  // The image replaces the former content of the clipboard, including the text set at the
  // beginning.
  EXPECT_TRUE(clipboard->text().isEmpty());
}

TEST_F(SenderWindowTest, OptionsDoWhatTheMenusDo) {
  MakeWindow({"Kamera", "Testbild"});
  const auto o = sender::ParseSenderOptions(
      {"--device", "1", "--codec", "H264", "--quality", "6000", "--keyframe", "30", "--stats"});
  ASSERT_TRUE(o) << base::MessageOf(o);
  EXPECT_EQ(base::MessageOf(window_->logic().ApplyOptions(*o)), "");
  EXPECT_EQ(Encoder().codec, "H264");
  EXPECT_EQ(Encoder().quality, 6000);
  EXPECT_EQ(Encoder().key_frame, 30);
  EXPECT_TRUE(Capture().capture);
  EXPECT_EQ(Capture().device_nr, 1);
  EXPECT_TRUE(Find("menu_device(1)")->isChecked());
}

}  // namespace

namespace {

TEST_F(SenderWindowTest, EscapeStopsPlayback) {
  MakeWindow();
  auto shortcuts = window_->findChildren<QShortcut*>();
  // Exactly one shortcut object is expected, which makes index 0 below certain. The keys of the
  // menu entries belong to their actions and are not counted here.
  ASSERT_EQ(shortcuts.size(), 1);
  EXPECT_EQ(shortcuts[0]->key(), QKeySequence(Qt::Key_Escape));
  // Emitted directly, since a real key press would need a shown window with the focus.
  emit shortcuts[0]->activated();
  EXPECT_EQ(Capture().stop_avi, 1);
}

}  // namespace

TEST_F(SenderWindowTest, TheMenuBarWrapsToASecondRowInsteadOfHidingMenus) {
  MakeWindow();
  window_->show();
  auto* bar = Find<apps::WrappingMenuBar>("menu_bar");
  const char* menus[] = {"menu_datei",   "menu_edit",     "menu_quelle",     "menu_codec",
                         "menu_ansicht", "menu_optionen", "menu_connections"};
  // However narrow the window, every menu has its button inside the bar.
  for (int width : {430, 250, 120}) {
    window_->resize(width, window_->height());
    ProcessEvents();
    int bottom = 0;
    for (const char* name : menus) {
      QToolButton* b = bar->ButtonOf(Find<QMenu>(name));
      ASSERT_NE(b, nullptr) << name;
      EXPECT_TRUE(b->isVisible()) << name;
      EXPECT_TRUE(bar->rect().contains(b->geometry())) << name << " at " << width;
      bottom = std::max(bottom, b->geometry().bottom());
    }
    EXPECT_EQ(bar->height(), bar->heightForWidth(bar->width()));
    // The picture starts below the last row.
    EXPECT_GT(Find<QWidget>("Main_form")->mapTo(window_.get(), QPoint(0, 0)).y(), bottom);
  }
  EXPECT_GT(bar->Rows(), 1);
  // The keyboard reaches every menu: its mnemonic, as in a menu bar.
  EXPECT_EQ(bar->ButtonOf(Find<QMenu>("menu_connections"))->text(), "&Verbindungen");
  EXPECT_FALSE(bar->ButtonOf(Find<QMenu>("menu_connections"))->isEnabled());
  EXPECT_EQ(Command().Deliver("pc", "START 3000, 0, 400000"), "");
  EXPECT_TRUE(bar->ButtonOf(Find<QMenu>("menu_connections"))->isEnabled());
}

TEST_F(SenderWindowTest, AnEmptyWindowSaysHowToBegin) {
  MakeWindow({"Testbild"});
  window_->show();
  ProcessEvents();
  QLabel* hint = Find<QLabel>("Hinweis");
  EXPECT_TRUE(hint->isVisible());
  EXPECT_TRUE(hint->text().startsWith(QString::fromUtf8("Quelle wählen …")));
  Find("menu_device(0)")->trigger();
  Frame();
  EXPECT_FALSE(hint->isVisible());
  Find("menu_device(0)")->trigger();  // capture off again
  EXPECT_TRUE(hint->isVisible());
}

TEST_F(SenderWindowTest, ThePresetThatCannotEncodeHereIsDisabledWithItsReason) {
  no_encoder_ = {"iv32"};
  MakeWindow();
  EXPECT_FALSE(Find("menu_codec_indeo")->isEnabled());
  EXPECT_TRUE(Find("menu_codec_indeo")->toolTip().contains("iv32"));
  EXPECT_TRUE(Find("menu_codec_video1")->isEnabled());
  EXPECT_TRUE(Find<QMenu>("menu_codec")->toolTipsVisible());
}

TEST_F(SenderWindowTest, SeveralReceiversWrapTheSecondStatusLineAndGrowIt) {
  MakeWindow();
  window_->show();
  ProcessEvents();
  QLabel* status2 = Find<QLabel>("StatusZeile2");
  const int one_row = status2->height();
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(Command().Deliver("pc", "START " + std::to_string(3000 + i) + ", 1, 400000"), "");
  Frame();
  const QString text = status2->text();
  ASSERT_TRUE(text.contains("Puffer:")) << text.toStdString();
  EXPECT_GT(status2->height(), one_row);
  // Every figure inside the line, and the line below the picture, inside the window.
  const QRect room = status2->contentsRect();
  EXPECT_LE(status2->heightForWidth(status2->width()), status2->height());
  EXPECT_GE(room.width(), 1);
  EXPECT_GE(status2->y(), Find<QWidget>("VideoCapture1")->geometry().bottom() + 1);
  EXPECT_LE(status2->geometry().bottom(), Find<QWidget>("Main_form")->height() - 1);
}

// Counts the resizes of one widget.
struct ResizeCounter : QObject {
  bool eventFilter(QObject*, QEvent* event) override {
    if (event->type() == QEvent::Resize) ++resizes;
    return false;
  }
  int resizes = 0;
};

TEST_F(SenderWindowTest, AWrappedStatusLineKeepsItsHeightFromFrameToFrame) {
  // The line is built in steps each frame; its short first step must not shrink it (and the
  // window's layout with it) only to grow it again.
  MakeWindow();
  window_->show();
  ProcessEvents();
  for (int i = 0; i < 12; ++i)
    EXPECT_EQ(Command().Deliver("pc", "START " + std::to_string(3000 + i) + ", 1, 400000"), "");
  Frame();
  ProcessEvents();
  QLabel* status2 = Find<QLabel>("StatusZeile2");
  const int height = status2->height();
  ResizeCounter counter;
  status2->installEventFilter(&counter);
  for (int i = 0; i < 3; ++i) {
    Frame();
    ProcessEvents();
  }
  status2->removeEventFilter(&counter);
  EXPECT_EQ(counter.resizes, 0);
  EXPECT_EQ(status2->height(), height);
  // Without receivers the short line gets its one row back.
  for (int i = 0; i < 12; ++i) Command().Deliver("pc", "STOP " + std::to_string(3000 + i));
  Frame();
  ProcessEvents();
  EXPECT_LT(status2->height(), height);
}

TEST_F(SenderWindowTest, AWrappedStatusLineThatLosesSomeRowsKeepsThemForAWhile) {
  MakeWindow();
  window_->show();
  ProcessEvents();
  QLabel* status2 = Find<QLabel>("StatusZeile2");
  // A large font, so that a host's receivers fill several rows.
  QFont large = status2->font();
  large.setPointSize(large.pointSize() * 3);
  status2->setFont(large);
  Frame();
  ProcessEvents();
  const int one_row = status2->height();
  auto receivers = [&](int from, int to, const std::string& verb) {
    for (int i = from; i < to; ++i)
      Command().Deliver(
          "pc", verb + " " + std::to_string(3000 + i) + (verb == "START" ? ", 1, 400000" : ""));
    Frame();
    ProcessEvents();
  };
  // Receivers one by one till the line has wrapped twice (one host may hold 16).
  int started = 0, some_at = 0, some_rows = one_row;
  while (started < 16 && (some_at == 0 || status2->height() == some_rows)) {
    receivers(started, started + 1, "START");
    ++started;
    if (some_at == 0 && status2->height() > one_row) {
      some_at = started;
      some_rows = status2->height();
    }
  }
  const int more_rows = status2->height();
  ASSERT_GT(some_at, 0);
  ASSERT_GT(more_rows, some_rows);
  receivers(some_at, started, "STOP");
  EXPECT_EQ(status2->height(), more_rows);
  for (int i = 0; i < 30; ++i) {
    Frame();
    ProcessEvents();
  }
  EXPECT_EQ(status2->height(), some_rows);
}
