// The sender's file-name prompt: a typed name, or one chosen in the file dialog.
#include <gtest/gtest.h>

#include <QLineEdit>
#include <QPushButton>

#include "common/file_name_dialog.h"

namespace {

TEST(FileNameDialogTest, TheBrowseButtonFillsTheNameAndATypedNameStays) {
  apps::FileNameDialog dialog("AVI-Dateiname", "AVI abspielen", "erster.avi", false);
  EXPECT_EQ(dialog.FileName(), "erster.avi");
  QString asked_start;
  dialog.choose = [&](QWidget*, const QString& start) {
    asked_start = start;
    return QString("/tmp/film.avi");
  };
  dialog.BrowseButton()->click();
  EXPECT_EQ(asked_start, "erster.avi");  // the dialog starts at the typed name
  EXPECT_EQ(dialog.FileName(), "/tmp/film.avi");
  // Cancelled in the file dialog: the name stays as it was.
  dialog.choose = [](QWidget*, const QString&) { return QString(); };
  dialog.BrowseButton()->click();
  EXPECT_EQ(dialog.FileName(), "/tmp/film.avi");
  dialog.NameField()->setText("getippt.avi");
  EXPECT_EQ(dialog.FileName(), "getippt.avi");
  EXPECT_FALSE(dialog.BrowseButton()->autoDefault());  // Enter confirms the typed name
}

}  // namespace
