// Every window, dialog and message box of the client shows its texts whole in the font in use;
// the build runs these at scale 1 and again under QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>
#include <QApplication>
#include <QLabel>
#include <QMenuBar>
#include <QMessageBox>

#include "apps/common/fake_controls.h"
#include "apps/common/scripted_user_dialogs.h"
#include "client/dlg_codec.h"
#include "client/dlg_connect.h"
#include "client/main_window.h"
#include "common/qt_user_dialogs.h"
#include "support/text_fit.h"

namespace {

using apps::MsgButtons;
using apps::MsgIcon;
using apps::QtUserDialogs;

// Each test runs once per font in use, its windows made under that font.
class ClientTextFitTest : public ::testing::Test {
 protected:
  void MakeWindow() {
    window_.reset();
    command_ = fakes::Make<fakes::FakeCommand>();
    client::ClientControls c;
    c.constant_rate = com::Ptr<video::_DConstantRate>(fakes::Make<fakes::FakeConstantRate>().get());
    c.command = com::Ptr<video::_DCommand>(command_.get());
    c.frame_control = com::Ptr<video::_DFrameControl>(fakes::Make<fakes::FakeFrameControl>().get());
    c.decoder = com::Ptr<video::_DCodec>(fakes::Make<fakes::FakeCodec>().get());
    c.video_show = com::Ptr<video::_DVideoShow>(fakes::Make<fakes::FakeVideoShow>().get());
    window_ = std::make_unique<client::MainWindow>(c, dialogs_);
    window_->show();
    QApplication::processEvents();
  }

  ScriptedUserDialogs dialogs_;
  com::Ptr<fakes::FakeCommand> command_;
  std::unique_ptr<client::MainWindow> window_;
};

TEST_F(ClientTextFitTest, TextFitMainWindow) {
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    MakeWindow();
    EXPECT_EQ(kit_test::TextMisfits(*window_), std::vector<std::string>{});
    // The longest status line a stalled stream shows while it is asked for again; the window
    // widens for it.
    client::MainLogic& logic = window_->logic();
    ASSERT_TRUE(logic.ConnectOk({"localhost:2000", "400000", false}));
    logic.OnReceive(0, 1000);
    for (int i = 0; i < 3; ++i) logic.OnFrameLost();
    for (int i = 0; i < 13; ++i) logic.Tick();
    ASSERT_EQ(window_->statuszeile()->text(),
              "0 kBit/s, 3 Lost, keine Daten seit 12 s, frage erneut …");
    QApplication::processEvents();
    EXPECT_EQ(kit_test::TextMisfits(*window_), std::vector<std::string>{}) << window_->width();
    // A caption after connecting, and the picture scaled to the window.
    window_->setWindowTitle("localhost > 3000:UDP");
    window_->SetPictureFitsWindow(true);
    QApplication::processEvents();
    const std::vector<std::string> problems = kit_test::TextMisfits(*window_);
    EXPECT_TRUE(problems.empty()) << kit_test::Listed(problems);
  }
}

TEST_F(ClientTextFitTest, TextFitDialogs) {
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    MakeWindow();
    client::DlgConnect connect(window_.get(), [](const client::ConnectFields&) { return false; });
    connect.SetFields(window_->logic().ConnectDialogFields());
    client::CentreOn(&connect, window_.get());
    connect.show();
    std::vector<std::string> problems = kit_test::TextMisfits(connect);
    EXPECT_TRUE(problems.empty()) << kit_test::Listed(problems);

    client::DlgCodec codec(window_.get(), [](const client::CodecFields&) { return false; });
    codec.SetFields({"MJPG", "7500", "15"});
    client::CentreOn(&codec, window_.get());
    codec.show();
    problems = kit_test::TextMisfits(codec);
    EXPECT_TRUE(problems.empty()) << kit_test::Listed(problems);
  }
}

// The message boxes the client shows, as the program shows them on the screen.
TEST_F(ClientTextFitTest, TextFitMessageBoxes) {
  struct Case {
    const char* text;
    const char* title;
    MsgIcon icon;
  } cases[] = {
      {client::kNoFreePort, client::kMainCaption, MsgIcon::kNone},
      {"Proxy unconnected", "localhost > 3000:UDP", MsgIcon::kNone},
      {"Unable to Open the following Codec: ABCD", "Codec", MsgIcon::kInformation},
      {"OK", "Codec", MsgIcon::kInformation},
  };
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    MakeWindow();
    QtUserDialogs boxes(window_.get());
    for (const Case& c : cases) {
      const std::vector<std::string> problems = kit_test::TextMisfitsOfModal(
          [&] { boxes.MessageBox(c.text, c.title, MsgButtons::kOk, c.icon, 0); });
      EXPECT_TRUE(problems.empty()) << c.title << ": " << kit_test::Listed(problems);
    }
  }
}

}  // namespace
