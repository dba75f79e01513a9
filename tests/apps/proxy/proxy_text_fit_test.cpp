// The relay window and the message boxes the proxy shows keep their texts whole in the font in
// use, stopped and started, with a receiver in the menu, its menus wrapping within its width; the
// build runs these at scale 1 and again under QT_SCALE_FACTOR=2.
#include <gtest/gtest.h>
#include <QApplication>
#include <QRadioButton>

#include "apps/common/fake_controls.h"
#include "apps/common/scripted_user_dialogs.h"
#include "common/command_server.h"
#include "common/qt_user_dialogs.h"
#include "proxy/proxy_window.h"
#include "support/text_fit.h"

namespace {

class ProxyTextFitTest : public ::testing::Test {
 protected:
  // The window made under the font in use, loaded.
  void MakeWindow() {
    window_.reset();
    command_ = fakes::Make<fakes::FakeCommand>();
    proxy::ProxyControls c;
    c.receiver = com::Ptr<video::_DConstantRate>(fakes::Make<fakes::FakeConstantRate>().get());
    c.command = com::Ptr<video::_DCommand>(command_.get());
    c.frame_control = com::Ptr<video::_DFrameControl>(fakes::Make<fakes::FakeFrameControl>().get());
    window_ = std::make_unique<proxy::ProxyWindow>(c, dialogs_, [] {
      return com::Ptr<video::_DConstantRate>(fakes::Make<fakes::FakeConstantRate>().get());
    });
    ASSERT_EQ(base::MessageOf(window_->logic().Load()), "");
    window_->show();
    QApplication::processEvents();
  }

  ScriptedUserDialogs dialogs_;
  com::Ptr<fakes::FakeCommand> command_;
  std::unique_ptr<proxy::ProxyWindow> window_;
};

TEST_F(ProxyTextFitTest, TextFitMainWindow) {
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    MakeWindow();
    std::vector<std::string> problems = kit_test::TextMisfits(*window_);
    EXPECT_TRUE(problems.empty()) << kit_test::Listed(problems);
    // The design's size is the least the window takes; the menus wrap within its width.
    const QWidget* form = window_->centralWidget();
    EXPECT_GE(form->width(), 2800 / 15);
    EXPECT_GE(form->height(), 2400 / 15);
    EXPECT_EQ(window_->width(), form->width());
    EXPECT_EQ(window_->height(), window_->menuWidget()->height() + form->height());
    // The two option buttons stay one above the other, beside the rate field.
    const QRect udp = window_->findChild<QRadioButton*>("OptionUDP")->geometry();
    const QRect tcp = window_->findChild<QRadioButton*>("OptionTCP")->geometry();
    EXPECT_EQ(udp.left(), tcp.left());
    EXPECT_LT(udp.top(), tcp.top());
    EXPECT_LE(udp.right(), form->width());

    // Started, with a receiver in the Verbindungen menu.
    window_->ClickStart();
    ASSERT_EQ(command_->Deliver("127.0.0.1", "START 3000, 0, 400000"), "");
    QApplication::processEvents();
    problems = kit_test::TextMisfits(*window_);
    EXPECT_TRUE(problems.empty()) << kit_test::Listed(problems);
  }
}

// The message boxes the proxy shows, as they appear on the screen.
TEST_F(ProxyTextFitTest, TextFitMessageBoxes) {
  struct Case {
    std::string text;
    const char* title;
    apps::MsgButtons buttons;
    apps::MsgIcon icon;
  } cases[] = {
      {"Verbindung trennen?", "127.0.0.1:3000:UDP", apps::MsgButtons::kYesNo,
       apps::MsgIcon::kExclamation},
      {"Der Empfangsport 2201 kann nicht geöffnet werden: Unable to Bind (error=98)",
       proxy::kProxyCaption, apps::MsgButtons::kOk, apps::MsgIcon::kCritical},
      {apps::CommandServer::RangeError("Port", "localhost:99999"), proxy::kProxyCaption,
       apps::MsgButtons::kOk, apps::MsgIcon::kNone},
  };
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    MakeWindow();
    apps::QtUserDialogs boxes(window_.get());
    for (const Case& c : cases) {
      const std::vector<std::string> problems = kit_test::TextMisfitsOfModal(
          [&] { boxes.MessageBox(c.text, c.title, c.buttons, c.icon, 0); });
      EXPECT_TRUE(problems.empty()) << c.title << ": " << kit_test::Listed(problems);
    }
  }
}

}  // namespace
