// Every text of every sender window and dialog fits its widget in the font in use. CTest runs
// this binary twice: at scale 1 and with QT_SCALE_FACTOR=2.
#include <unistd.h>

#include <functional>
#include <numeric>

#include <QApplication>
#include <QDialog>
#include <QPushButton>
#include <QTimer>

#include "apps/sender/sender_fixture.h"
#include "common/qt_user_dialogs.h"
#include "support/port_probe.h"
#include "support/text_fit.h"
#include "support/video_library.h"

namespace {

std::string Lines(const std::vector<std::string>& misfits) {
  return std::accumulate(misfits.begin(), misfits.end(), std::string(),
                         [](std::string all, const std::string& m) { return all + "\n  " + m; });
}

// Runs `open`, which shows a modal dialog and waits for it; checks that dialog once it shows,
// then closes it. `seen` tells whether a dialog showed at all.
std::vector<std::string> MisfitsOfDialog(const std::function<void()>& open, bool& seen) {
  std::vector<std::string> misfits;
  seen = false;
  QTimer look;
  look.setInterval(10);
  QObject::connect(&look, &QTimer::timeout, [&] {
    QWidget* dialog = QApplication::activeModalWidget();
    if (!dialog || !dialog->isVisible()) return;
    seen = true;
    misfits = kit_test::TextMisfits(*dialog);
    if (auto* d = qobject_cast<QDialog*>(dialog))
      d->reject();
    else
      dialog->close();
  });
  look.start();
  open();
  return misfits;
}

// The check itself: each kind of cut text is found, and a text with room is not.
TEST(TextFit, FindsEveryKindOfCutText) {
  QWidget window;
  window.resize(500, 100);
  auto* label = new QLabel("Verbindungen", &window);
  auto* framed = new QLabel(" RGB(24), MJPG:7500, 3/15, 230400>9120=4%", &window);
  framed->setFrameStyle(QFrame::Panel | QFrame::Sunken);
  auto* wrapped = new QLabel("Quelle wählen … und dann eine Kamera oder eine Datei", &window);
  wrapped->setWordWrap(true);
  auto* button = new QPushButton("&Durchsuchen …", &window);
  window.show();
  const QFontMetrics fm = window.fontMetrics();
  label->setGeometry(0, 0, fm.size(0, label->text()).width(), fm.height());
  framed->setGeometry(0, 20, 600, fm.height() + 4);  // wider than its window
  wrapped->setGeometry(0, 40, fm.horizontalAdvance("Quelle wählen …"), fm.height() * 2);
  button->setGeometry(0, 60, button->sizeHint().width(), button->sizeHint().height());
  window.setWindowTitle("kurz");
  EXPECT_EQ(kit_test::TextMisfits(window).size(), 2u) << Lines(kit_test::TextMisfits(window));
  framed->resize(480, framed->height());
  wrapped->resize(wrapped->width(), fm.height() * 4);
  EXPECT_EQ(Lines(kit_test::TextMisfits(window)), "");

  label->resize(label->width() - 3, label->height());
  button->resize(button->width() - 3, button->height());
  // Without room for the indent a frame gives its text.
  framed->resize(fm.size(0, framed->text()).width() + 2 * framed->frameWidth(), framed->height());
  wrapped->resize(wrapped->width(), fm.height());
  window.setWindowTitle(QString("Mitschneiden als Avi - einzelnes Bild ").repeated(3));
  const auto misfits = kit_test::TextMisfits(window);
  ASSERT_EQ(misfits.size(), 5u) << Lines(misfits);
  for (const char* what : {"Verbindungen", "Durchsuchen", "RGB(24)", "Quelle", "title"})
    EXPECT_NE(Lines(misfits).find(what), std::string::npos) << what;
}

using SenderTextFitTest = SenderFixture;

TEST_F(SenderTextFitTest, TheMainWindowAndItsViews) {
  MakeWindow({"Testbild", "USB-Kamera mit einem recht langen Namen"});
  window_->show();
  ProcessEvents();
  // Empty, at its design size and narrower, where the menus wrap.
  EXPECT_EQ(Lines(kit_test::TextMisfits(*window_)), "");
  window_->resize(250, window_->height());
  ProcessEvents();
  EXPECT_EQ(Lines(kit_test::TextMisfits(*window_)), "") << "at 250 px";
  window_->resize(430, window_->height());

  // Capturing with a dozen receivers: the second status line wraps to show all figures.
  Find("menu_device(0)")->trigger();
  for (int i = 0; i < 12; ++i)
    ASSERT_EQ(Command().Deliver("pc", "START " + std::to_string(3000 + i) + ", 1, 400000"), "");
  window_->SetStatusZeile1("999.9 fps ");
  Frame();
  ProcessEvents();
  EXPECT_EQ(Lines(kit_test::TextMisfits(*window_)), "");

  for (auto view : {sender::SenderView::kKamerabild, sender::SenderView::kEncoder,
                    sender::SenderView::kDecoder}) {
    window_->OpenView(view);
    ProcessEvents();
    sender::Anzeige* w = window_->View(view);
    ASSERT_NE(w, nullptr);
    if (view == sender::SenderView::kDecoder) w->SetCaption("Decoder Ausgang: MJPG");
    // A view's inner area fits its picture exactly, so its title may be cut.
    EXPECT_EQ(Lines(kit_test::TextMisfits(*w, false)), "") << w->Caption();
  }
}

TEST_F(SenderTextFitTest, TheMessageAndFileNameBoxes) {
  MakeWindow();
  window_->show();
  apps::QtUserDialogs dialogs(window_.get());
  struct Case {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"Verbindung trennen?",
       [&] {
         dialogs.MessageBox("Verbindung trennen?", "localhost:3000:UDP", apps::MsgButtons::kYesNo,
                            apps::MsgIcon::kQuestion, 0);
       }},
      {"an error",
       [&] {
         dialogs.MessageBox("Unable to Open the following Codec: ABCD", sender::kMainCaption,
                            apps::MsgButtons::kOk, apps::MsgIcon::kCritical, 0);
       }},
      {"capture ended",
       [&] {
         dialogs.MessageBox("Die Aufnahme ist beendet: Das Gerät wurde entfernt (ENODEV)",
                            sender::kMainCaption, apps::MsgButtons::kOk, apps::MsgIcon::kCritical,
                            0);
       }},
      {"Avi-Datei (endlos)",
       [&] { dialogs.FileNameBox("AVI-Dateiname", "AVI abspielen (endlos)", "film.avi", false); }},
      {"Sequenz",
       [&] { dialogs.FileNameBox("AVI-Dateiname", "Mitschneiden als Avi - Sequenz", {}, true); }},
      {"einzelnes Bild",
       [&] {
         dialogs.FileNameBox("AVI-Dateiname", "Mitschneiden als Avi - einzelnes Bild", {}, true);
       }},
  };
  for (const Case& c : cases) {
    bool seen = false;
    EXPECT_EQ(Lines(MisfitsOfDialog(c.open, seen)), "") << c.what;
    EXPECT_TRUE(seen) << c.what;
  }
}

// The dialogs of the real controls that the sender's menus open.
TEST(SenderLibraryTextFit, TheCaptureAndCodecDialogs) {
  ASSERT_EQ(kit_test::RegisterVideoLibrary(), com::kOk);
  ScriptedUserDialogs dialogs;
  sender::MainWindow window(sender::HostControlFactory(), dialogs);
  int16_t port = 0;
  for (int p = 22000 + getpid() % 9000; p < 32767 && !port; p += 11)
    if (kit_test::PortFree(p, SOCK_STREAM, INADDR_LOOPBACK)) port = static_cast<int16_t>(p);
  ASSERT_EQ(base::MessageOf(window.logic().Load(port)), "");
  sender::SenderOptions o;
  for (int16_t i = 0; i <= 9 && !o.device; ++i)
    if (window.logic().controls().capture->DeviceName(i) == "Testbild") o.device = i;
  ASSERT_TRUE(o.device);
  ASSERT_EQ(base::MessageOf(window.logic().ApplyOptions(o)), "");
  window.show();
  auto& l = window.logic();
  struct Case {
    const char* what;
    std::function<void()> open;
  } cases[] = {
      {"Select Codec", [&] { l.MenuSelectCodec(); }},
      {"Format-Dialog", [&] { l.MenuDlgFormat(); }},
      {"Source-Dialog", [&] { l.MenuDlgSource(); }},
      {"Display-Dialog", [&] { l.MenuDlgDisplay(); }},
      {"Compression-Dialog", [&] { l.MenuDlgCompression(); }},
  };
  const auto& capture = l.controls().capture;
  const bool offered[] = {true, capture->DlgFormatQuery(), capture->DlgSourceQuery(),
                          capture->DlgDisplayQuery(), capture->Capture()};
  for (std::size_t i = 0; i < std::size(cases); ++i) {
    if (!offered[i]) continue;  // the menu entry is disabled
    bool seen = false;
    EXPECT_EQ(Lines(MisfitsOfDialog(cases[i].open, seen)), "") << cases[i].what;
    EXPECT_TRUE(seen) << cases[i].what;
  }
  EXPECT_TRUE(dialogs.asked.empty());  // no control failed
  window.close();
}

}  // namespace
