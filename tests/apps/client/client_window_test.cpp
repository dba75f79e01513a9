// The receiving window under the offscreen platform, its widgets found by object name.
#include <gtest/gtest.h>
#include <QApplication>
#include <QIcon>
#include <QLabel>
#include <QLineEdit>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QTimer>

#include "apps/common/fake_controls.h"
#include "apps/common/scripted_user_dialogs.h"
#include "client/main_window.h"
#include "host/control_site.h"

namespace {

class ClientWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    rate_ = fakes::Make<fakes::FakeConstantRate>();
    command_ = fakes::Make<fakes::FakeCommand>();
    show_ = fakes::Make<fakes::FakeVideoShow>();
    client::ClientControls c;
    c.constant_rate = com::Ptr<video::_DConstantRate>(rate_.get());
    c.command = com::Ptr<video::_DCommand>(command_.get());
    c.frame_control = com::Ptr<video::_DFrameControl>(fakes::Make<fakes::FakeFrameControl>().get());
    c.decoder = com::Ptr<video::_DCodec>(fakes::Make<fakes::FakeCodec>().get());
    c.video_show = com::Ptr<video::_DVideoShow>(show_.get());
    window_ = std::make_unique<client::MainWindow>(c, dialogs_);
    window_->show();
  }

  // Runs `inside` once the next modal dialog is open; the dialog must be closed by it.
  template <class Fn>
  void WhenDialogOpens(Fn inside) {
    // Must be called before the menu function that opens the dialog. That function blocks in the
    // dialog's own event loop, and the zero timer fires there, when the dialog is already the
    // active modal widget. `inside` is captured by value, since this helper has returned by then.
    QTimer::singleShot(0, [inside] {
      QWidget* dialog = QApplication::activeModalWidget();
      ASSERT_NE(dialog, nullptr);
      inside(dialog);
      // A dialog that `inside` left open is cancelled here; otherwise the blocked menu call would
      // not return and the test would hang. The cancel button is Command2 in the connect dialog
      // and C_Abbrechen in the other.
      if (dialog->isVisible())
        dialog
            ->findChild<QPushButton*>(dialog->objectName() == "DlgConnect" ? "Command2"
                                                                           : "C_Abbrechen")
            ->click();
    });
  }

  // Finds the widget by type and object name at any depth below the parent. A miss is recorded
  // with its name by EXPECT, as ASSERT cannot be used in a function that returns a value.
  template <class W>
  static W* Child(QWidget* parent, const char* name) {
    W* w = parent->findChild<W*>(name);
    EXPECT_NE(w, nullptr) << name;
    return w;
  }

  ScriptedUserDialogs dialogs_;
  com::Ptr<fakes::FakeConstantRate> rate_;
  com::Ptr<fakes::FakeCommand> command_;
  com::Ptr<fakes::FakeVideoShow> show_;
  std::unique_ptr<client::MainWindow> window_;
};

TEST_F(ClientWindowTest, CaptionStatusLineAndMenus) {
  EXPECT_EQ(window_->objectName(), "Main");
  EXPECT_EQ(window_->windowTitle(), QString::fromUtf8("Video-Empfänger"));
  EXPECT_EQ(Child<QLabel>(window_.get(), "Statuszeile")->text(), "0 kBit/s");
  std::vector<std::pair<QString, QString>> menus;
  for (QAction* a : window_->menuBar()->actions()) menus.push_back({a->objectName(), a->text()});
  EXPECT_EQ(menus, (std::vector<std::pair<QString, QString>>{{"menu_start", "&Start"},
                                                             {"menu_stop", "S&top"},
                                                             {"menu_codec", "&Codec"},
                                                             {"menu_ansicht", "&Ansicht"}}));
}

// Plays a refusal and a success within one opening of the dialog. The scripted answer is used up
// by the first click, so the second click gets an empty answer and is granted.
TEST_F(ClientWindowTest, ConnectDialogFieldsAndOutcome) {
  WhenDialogOpens([this](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Verbinden");
    EXPECT_EQ(Child<QLineEdit>(d, "T_Rechner")->text(), "localhost:2000");
    EXPECT_EQ(Child<QLineEdit>(d, "T_Datenrate")->text(), "400000");
    EXPECT_TRUE(Child<QRadioButton>(d, "OptionUDP")->isChecked());
    EXPECT_TRUE(Child<QPushButton>(d, "Command1")->isDefault());
    // Refused: the answer is shown and the dialog stays.
    command_->answers = {"Proxy unconnected"};
    Child<QLineEdit>(d, "T_Rechner")->setText("localhost:2200");
    Child<QRadioButton>(d, "OptionTCP")->setChecked(true);
    Child<QPushButton>(d, "Command1")->click();
    EXPECT_TRUE(d->isVisible());
    ASSERT_EQ(dialogs_.asked.size(), 1u);
    EXPECT_EQ(dialogs_.asked[0].text, "Proxy unconnected");
    // Granted: the dialog closes.
    Child<QPushButton>(d, "Command1")->click();
    EXPECT_FALSE(d->isVisible());
  });
  window_->MenuStart();
  // Both attempts sent the same text. The port remained 3000 because the bind of the refused
  // attempt was released before the second one.
  EXPECT_EQ(command_->Texts(),
            (std::vector<std::string>{"START 3000, 1, 400000", "START 3000, 1, 400000"}));
  EXPECT_EQ(window_->windowTitle(), "localhost > 3000:TCP");

  // The next time the dialog shows the server and the transport of this connection.
  WhenDialogOpens([this](QWidget* d) {
    EXPECT_EQ(Child<QLineEdit>(d, "T_Rechner")->text(), "localhost:2200");
    EXPECT_TRUE(Child<QRadioButton>(d, "OptionTCP")->isChecked());
  });
  // The lambda leaves the dialog open this time, so the helper cancels it after the checks.
  window_->MenuStart();
}

// 5000 bytes in one second are 40 kBit/s. Cancelling sends no command, yet the restart takes
// place, because it depends on the dialog having closed and not on how it closed.
TEST_F(ClientWindowTest, StatisticsRestartEvenWhenTheDialogIsCancelled) {
  client::MainLogic& logic = window_->logic();
  logic.OnReceive(0, 5000);
  logic.OnFrameLost();
  logic.Tick();
  EXPECT_EQ(window_->statuszeile()->text(), "40 kBit/s, 1 Lost");
  WhenDialogOpens([](QWidget*) {});  // Abbrechen
  window_->MenuStart();
  EXPECT_TRUE(command_->sent.empty());
  logic.Tick();
  EXPECT_EQ(window_->statuszeile()->text(), "0 kBit/s");
}

TEST_F(ClientWindowTest, CodecDialogIsFilledFromTheReport) {
  command_->answers = {"Codec=MJPG:5000:15"};
  WhenDialogOpens([this](QWidget* d) {
    EXPECT_EQ(d->windowTitle(), "Codec");
    EXPECT_EQ(Child<QLineEdit>(d, "T_Codec")->text(), "MJPG");
    EXPECT_EQ(Child<QLineEdit>(d, "T_Qualitaet")->text(), "5000");
    EXPECT_EQ(Child<QLineEdit>(d, "T_KeyFrames")->text(), "15");
    EXPECT_EQ(Child<QLabel>(d, "Label2")->text(), QString::fromUtf8("&Qualität:"));
    EXPECT_EQ(Child<QLabel>(d, "Label2")->buddy(), Child<QLineEdit>(d, "T_Qualitaet"));
    Child<QLineEdit>(d, "T_Qualitaet")->setText("6000");
    command_->answers = {"nein"};
    Child<QPushButton>(d, "C_OK")->click();
    EXPECT_TRUE(d->isVisible());
    Child<QPushButton>(d, "C_OK")->click();
    EXPECT_FALSE(d->isVisible());
  });
  window_->MenuCodec();
  EXPECT_EQ(command_->Texts(),
            (std::vector<std::string>{"CODEC", "CODEC MJPG,6000,15", "CODEC MJPG,6000,15"}));
  ASSERT_EQ(dialogs_.asked.size(), 1u);
  EXPECT_EQ(dialogs_.asked[0].text, "nein");
}

TEST_F(ClientWindowTest, StatusLineAlongTheBottomAndPictureAboveIt) {
  const int status_height = window_->StatusHeight();
  EXPECT_GE(status_height, client::Twips(255));
  EXPECT_TRUE(window_->statuszeile()->autoFillBackground());  // opaque over any picture
  window_->resize(400, 300);
  QApplication::processEvents();
  const QSize inner = window_->centralWidget()->size();
  const QRect status = window_->statuszeile()->geometry();
  EXPECT_EQ(status, QRect(0, inner.height() - status_height, inner.width(), status_height));
  EXPECT_EQ(window_->picture1()->geometry(), QRect(0, 0, inner.width(), status.top()));

  // As low as the window goes, the status line stays whole below a strip of picture.
  window_->resize(10, 10);
  QApplication::processEvents();
  const QSize low = window_->centralWidget()->size();
  EXPECT_EQ(low.height(), status_height + client::Twips(30));
  EXPECT_EQ(window_->statuszeile()->geometry(),
            QRect(0, low.height() - status_height, low.width(), status_height));
  EXPECT_EQ(window_->picture1()->geometry(), QRect(0, 0, low.width(), client::Twips(30)));
}

TEST_F(ClientWindowTest, WindowFollowsThePictureSize) {
  const int frame_width = window_->frameGeometry().width() - window_->width();
  struct Case {
    QSize picture;
    int outer_width;
  } cases[] = {
      {{320, 240}, 320 + frame_width},
      {{100, 80}, client::Twips(3225)},  // never narrower than 3225 twips
  };
  for (const Case& c : cases) {
    show_->window->resize(c.picture);
    window_->video_show_site()->OnControlResized(c.picture.width(), c.picture.height());
    window_->FitToPicture();
    QApplication::processEvents();
    const QSize inner = window_->centralWidget()->size();
    EXPECT_EQ(window_->frameGeometry().width(), c.outer_width);
    const int status_height = window_->StatusHeight();
    EXPECT_EQ(inner.height(), c.picture.height() + status_height + client::Twips(30));
    EXPECT_EQ(window_->statuszeile()->geometry().top(), inner.height() - status_height);
  }
}

TEST_F(ClientWindowTest, KeyboardReachesEveryCommand) {
  struct Case {
    const char* name;
    const char* text;
    QKeySequence shortcut;
  } cases[] = {
      {"menu_start", "&Start", {}},
      {"menu_stop", "S&top", {}},
      {"menu_codec", "&Codec", {}},
      {"menu_ansicht", "&Ansicht", {}},
      {"menu_anpassen", "Bild an &Fenster anpassen", {}},
      {"menu_vollbild", "&Vollbild", QKeySequence(Qt::Key_F11)},
      {"menu_ende", "Beenden", QKeySequence(Qt::CTRL | Qt::Key_Q)},
  };
  for (const Case& c : cases) {
    QAction* action = window_->findChild<QAction*>(c.name);
    ASSERT_NE(action, nullptr) << c.name;
    EXPECT_EQ(action->text(), c.text) << c.name;
    EXPECT_EQ(action->shortcut(), c.shortcut) << c.name;
  }
  // The shortcuts work with the menu bar hidden (full screen): they belong to the window.
  for (const char* name : {"menu_vollbild", "menu_ende"})
    EXPECT_TRUE(window_->actions().contains(window_->findChild<QAction*>(name))) << name;
  // The dialogs' labels lead to their fields.
  WhenDialogOpens([this](QWidget* d) {
    EXPECT_EQ(Child<QLabel>(d, "Label1")->buddy(), Child<QLineEdit>(d, "T_Rechner"));
    EXPECT_EQ(Child<QLabel>(d, "Label3")->buddy(), Child<QLineEdit>(d, "T_Datenrate"));
    EXPECT_EQ(Child<QRadioButton>(d, "OptionUDP")->text(), "&UDP / IP");
    EXPECT_EQ(Child<QRadioButton>(d, "OptionTCP")->text(), "&TCP / IP");
  });
  window_->MenuStart();

  window_->findChild<QAction*>("menu_ende")->trigger();
  EXPECT_FALSE(window_->isVisible());
}

TEST_F(ClientWindowTest, PictureScalesWithTheWindowKeepingItsAspect) {
  // The default is the fixed size: the picture at its own size, the window around it.
  EXPECT_FALSE(window_->picture_fits_window());
  EXPECT_TRUE(show_->auto_size);
  EXPECT_FALSE(show_->stretch);
  window_->OnPictureSize(320, 240);
  show_->window->resize(320, 240);
  window_->video_show_site()->OnControlResized(320, 240);
  window_->FitToPicture();

  window_->findChild<QAction*>("menu_anpassen")->trigger();
  EXPECT_TRUE(window_->picture_fits_window());
  EXPECT_FALSE(show_->auto_size);
  EXPECT_TRUE(show_->stretch);
  struct Case {
    QSize window;
  } cases[] = {{{800, 400}}, {{400, 800}}, {{641, 481}}};
  for (const Case& c : cases) {
    window_->resize(c.window);
    QApplication::processEvents();
    const QRect frame = window_->picture1()->rect();
    const QRect shown = window_->video_show_site()->geometry();
    // As large as the frame allows at 4:3, in its middle.
    EXPECT_TRUE(shown.width() == frame.width() || shown.height() == frame.height())
        << shown.width();
    EXPECT_TRUE(frame.contains(shown));
    EXPECT_NEAR(double(shown.width()) / shown.height(), 4.0 / 3.0, 0.02);
    EXPECT_LE(std::abs(shown.center().x() - frame.center().x()), 1);
    EXPECT_LE(std::abs(shown.center().y() - frame.center().y()), 1);
  }
  // A new picture size keeps the aspect of the new pictures.
  window_->OnPictureSize(160, 160);
  const QRect square = window_->video_show_site()->geometry();
  EXPECT_EQ(square.width(), square.height());

  // Back to the fixed size: the picture at its size in the corner, the window follows it.
  window_->findChild<QAction*>("menu_anpassen")->trigger();
  EXPECT_TRUE(show_->auto_size);
  EXPECT_FALSE(show_->stretch);
  QApplication::processEvents();
  EXPECT_EQ(window_->video_show_site()->geometry(), QRect(0, 0, 160, 160));
  EXPECT_EQ(window_->centralWidget()->height(), 160 + window_->StatusHeight() + client::Twips(30));
}

TEST_F(ClientWindowTest, FullScreenOnF11ScalesThePicture) {
  window_->OnPictureSize(320, 240);
  window_->findChild<QAction*>("menu_vollbild")->trigger();
  EXPECT_TRUE(window_->isFullScreen());
  EXPECT_FALSE(window_->menuBar()->isVisible());
  EXPECT_TRUE(show_->stretch);
  window_->findChild<QAction*>("menu_vollbild")->trigger();
  EXPECT_FALSE(window_->isFullScreen());
  EXPECT_TRUE(window_->menuBar()->isVisible());
  EXPECT_FALSE(show_->stretch);  // the fixed size again, as chosen
}

TEST_F(ClientWindowTest, WindowIconIsTheClients) {
  EXPECT_FALSE(window_->windowIcon().isNull());
  EXPECT_FALSE(QIcon(":/client/client.png").pixmap(64).isNull());
}

}  // namespace
