// The programs' message and input boxes on the screen: German buttons, and texts and titles
// whole in the font in use (run at scale 1 and 2).
#include <gtest/gtest.h>
#include <QApplication>
#include <QInputDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>

#include "common/qt_user_dialogs.h"
#include "support/text_fit.h"

namespace {

using apps::MsgButtons;
using apps::MsgIcon;
using apps::QtUserDialogs;

TEST(QtUserDialogsTest, TextFitMessageBoxesWithGermanButtons) {
  struct Case {
    MsgButtons buttons;
    QStringList texts;
    const char* title;
  } cases[] = {
      {MsgButtons::kOk, {"OK"}, "localhost > 3000:UDP"},
      {MsgButtons::kYesNo, {"Ja", "Nein"}, "Verbindung trennen?"},
      {MsgButtons::kAbortRetryIgnore, {"Abbrechen", "Wiederholen", "Ignorieren"}, "VideoKit Setup"},
      {MsgButtons::kRetryCancel, {"Wiederholen", "Abbrechen"}, "Video-Sender"},
  };
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    QtUserDialogs dialogs;
    for (const Case& c : cases) {
      bool seen = false;
      QStringList shown;
      std::vector<std::string> problems;
      kit_test::WhenModalShown(
          [&](QDialog* d) {
            for (const QPushButton* b : d->findChildren<QPushButton*>()) shown << b->text();
            problems = kit_test::TextMisfits(*d);
            qobject_cast<QMessageBox*>(d)->buttons().front()->click();
          },
          &seen);
      dialogs.MessageBox("OK", c.title, c.buttons, MsgIcon::kNone, 0);
      ASSERT_TRUE(seen) << c.title;
      shown.sort();
      QStringList expected = c.texts;
      expected.sort();
      EXPECT_EQ(shown, expected) << c.title;
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
  }
}

TEST(QtUserDialogsTest, TextFitInputBoxes) {
  for (const QFont& font : kit_test::FontsInUse()) {
    SCOPED_TRACE(font.toString().toStdString());
    kit_test::ScopedAppFont in_use(font);
    QtUserDialogs dialogs;
    for (const char* title : {"Speichern als AVI", "Avi-Datei (endlos)"}) {
      bool seen = false;
      std::vector<std::string> problems;
      kit_test::WhenModalShown(
          [&](QDialog* d) {
            problems = kit_test::TextMisfits(*d);
            d->findChild<QLineEdit*>()->setText("film.avi");
            d->accept();
          },
          &seen);
      EXPECT_EQ(dialogs.InputBox("Dateiname:", title, "c:\\video.avi"), "film.avi");
      ASSERT_TRUE(seen) << title;
      EXPECT_TRUE(problems.empty()) << ::testing::PrintToString(problems);
    }
  }
}

}  // namespace
