// The wizard window under the offscreen platform, driven by clicking widgets found by name.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QGroupBox>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QStyle>
#include <QStyleOption>
#include <QTimer>

#include "installer/installer_fakes.h"
#include "qt/qt_prompter.h"
#include "qt/select_path_dialog.h"
#include "qt/setup_window.h"

namespace kestrin_test {
namespace {

constexpr char kPlainList[] =
    "[Setup]\nTitle=Kit\nDefaultDir=%T\nFile1=1,,a.bin,a.bin,$(AppPath),,,1/2/2020,204800\n";
constexpr char kComponentList[] =
    "[Setup]\nTitle=Kit\nDefaultDir=%T\n[Viewer]\n[Client]\nChecked=false\n";
constexpr char kRecord[] =
    "[Setup]\r\nTitle=Kit\r\nDefaultDir=%T\r\nInstallSource=%S/\r\nInstalled=01.02.2023\r\n\r\n"
    "[Viewer]\r\nInstalled=01.02.2023\r\n\r\n";

struct WindowRig : Rig {
  std::unique_ptr<SetupWindow> window;

  // Starts the wizard and shows its window; false when the start ended the program.
  bool Open(const std::string& command_line) {
    window = std::make_unique<SetupWindow>(*wizard);
    session->refresh = [this] { window->Refresh(); };
    if (Start(command_line) != -1) return false;
    window->Refresh();
    window->show();
    return true;
  }
  template <typename T = QWidget>
  T* W(const char* name) {
    T* widget = window->findChild<T*>(name);
    EXPECT_NE(widget, nullptr) << name;
    return widget;
  }
  void Click(const char* name) {
    QPushButton* b = W<QPushButton>(name);
    ASSERT_TRUE(b->isEnabled()) << name;
    b->click();
  }
  bool Shows(const char* page) { return W(page)->isVisible(); }
};

TEST(SetupWindowTest, ControlsCarryTheirNamesAndPlaces) {
  WindowRig r;
  r.SourceList(kComponentList);
  ASSERT_TRUE(r.Open(r.source.string()));
  EXPECT_EQ(r.window->objectName(), "Setup1");
  EXPECT_EQ(r.window->windowTitle(), "Setup Kit");
  // The design is the least; with the font in use the window may be larger (FitsEveryText).
  EXPECT_GE(r.window->width(), 408);
  EXPECT_GE(r.window->height(), 350);
  for (const char* name : {"Logo",
                           "Picture_Drive",
                           "Picture_Lizenz",
                           "Picture_Optionen",
                           "Picture_ChangedFiles",
                           "Picture_Copy",
                           "Picture_Fertig",
                           "Picture_UnInstall",
                           "C_Cancel",
                           "C_Back",
                           "C_Next",
                           "LabelWelcome",
                           "Rahmen1",
                           "TextLw",
                           "Befehl1",
                           "TextLizenz",
                           "Bezeichnung11",
                           "Komponente(0)",
                           "Komponente(1)",
                           "CDSetup",
                           "CDTooltip",
                           "Timer1",
                           "ChangedFiles",
                           "ChangedFiles_Keine",
                           "ChangedFiles_Alle",
                           "LabelCopy",
                           "LabelRun1a",
                           "LabelRun1b",
                           "LabelRun2a",
                           "LabelRun2b",
                           "LabelRun3a",
                           "LabelRun3b",
                           "LabelStatus1",
                           "LabelStatus2",
                           "PictureStatus",
                           "CheckReadme",
                           "Label11",
                           "C_Update",
                           "Img_Update",
                           "C_Uninstall",
                           "Img_Uninstall",
                           "C_UninstallAll",
                           "Img_UninstallAll",
                           "PgmSoll(0)",
                           "WinSoll(0)",
                           "PgmFree(0)",
                           "WinFree(0)",
                           "PgmSoll(1)",
                           "WinSoll(1)",
                           "PgmFree(1)",
                           "WinFree(1)"})
    EXPECT_NE(r.window->findChild<QObject*>(name), nullptr) << name;
  const QRect page = r.W("Picture_Drive")->geometry();
  EXPECT_EQ(page.topLeft(), QPoint(88, 8));
  EXPECT_GE(page.width(), 313);
  EXPECT_GE(page.height(), 305);
  // The buttons keep their designed gap below the pages.
  const int buttons_top = page.y() + page.height() + 7;
  EXPECT_EQ(r.W("C_Next")->geometry(), QRect(312, buttons_top, 89, 25));
  EXPECT_EQ(r.W("C_Back")->geometry(), QRect(216, buttons_top, 89, 25));
  EXPECT_EQ(r.W("C_Cancel")->geometry(), QRect(88, buttons_top, 89, 25));
  EXPECT_EQ(r.window->height(), buttons_top + 25 + 5);
  EXPECT_EQ(r.W<QPushButton>("C_Cancel")->text(), "Abbruch");
  EXPECT_EQ(r.W<QPushButton>("C_Back")->text(), QString::fromUtf8("< Zurück"));
  EXPECT_TRUE(r.W<QPushButton>("C_Next")->isDefault());
  const QFont heading = r.W("LabelWelcome")->font();
  EXPECT_EQ(heading.pointSize(), 12);
  EXPECT_TRUE(heading.bold());
  EXPECT_EQ(r.W<QLabel>("LabelWelcome")->text(), "Kit");
  EXPECT_EQ(r.W<QLabel>("TextLw")->text(), QString::fromStdString(r.target.string()));
  EXPECT_EQ(r.W<QCheckBox>("Komponente(1)")->text(), " Client");
}

TEST(SetupWindowTest, SetupSwitchWithoutBlankShowsTheMenu) {
  WindowRig r;
  r.TargetRecord(kRecord);
  ASSERT_TRUE(r.Open("-setup" + r.target.string()));
  EXPECT_TRUE(r.Shows("Picture_UnInstall"));
  EXPECT_FALSE(r.W("C_Update")->isVisible());
  EXPECT_FALSE(r.W("C_Next")->isEnabled());
  EXPECT_FALSE(r.W("C_Back")->isEnabled());
}

TEST(SetupWindowTest, NoLicenceSkippedOnNextAndBack) {
  WindowRig r;
  r.SourceList(kComponentList);
  ASSERT_TRUE(r.Open(r.source.string()));
  r.Click("C_Next");
  EXPECT_TRUE(r.Shows("Picture_Optionen"));
  EXPECT_FALSE(r.Shows("Picture_Lizenz"));
  EXPECT_TRUE(r.W<QCheckBox>("Komponente(0)")->isChecked());
  r.W<QCheckBox>("Komponente(0)")->click();
  EXPECT_EQ(r.session->components[1].selected, 0);
  r.Click("C_Back");
  EXPECT_TRUE(r.Shows("Picture_Drive"));
}

// An unavailable component's box is disabled and says why when the pointer rests on it.
TEST(SetupWindowTest, AnUnavailableComponentShowsWhyOnItsBox) {
  WindowRig r;
  r.SourceList(
      "[Setup]\nTitle=Kit\nDefaultDir=%T\n[Viewer]\n[Client]\n"
      "File1=1,,c,c,$(AppPath),,,1/1/2000,-1\n");
  ASSERT_TRUE(r.Open(r.source.string()));
  r.Click("C_Next");
  ASSERT_TRUE(r.Shows("Picture_Optionen"));
  QCheckBox* client = r.W<QCheckBox>("Komponente(1)");
  EXPECT_FALSE(client->isEnabled());
  EXPECT_FALSE(client->isChecked());
  EXPECT_EQ(
      client->toolTip().toStdString(),
      "Ungültige Zeile in Setup-Informationsdatei: 1,,c,c,$(AppPath),,,1/1/2000,-1 (bad size)");
  EXPECT_TRUE(r.W<QCheckBox>("Komponente(0)")->isEnabled());
  EXPECT_TRUE(r.W<QCheckBox>("Komponente(0)")->toolTip().isEmpty());
}

TEST(SetupWindowTest, PlainListRefusesNextWhileRed) {
  WindowRig r;
  r.SourceList(kPlainList);
  r.toolkit.free_bytes[r.root.path().string()] = 10 * 1024;
  r.Answer("Plattenplatz reicht nicht aus", "OK");
  ASSERT_TRUE(r.Open(r.source.string()));
  auto* free = r.W<QLabel>("PgmFree(0)");
  EXPECT_TRUE(free->isVisible());
  EXPECT_EQ(free->text(), "10 KB");
  EXPECT_TRUE(free->styleSheet().contains("255, 0, 0"));
  EXPECT_EQ(r.W<QLabel>("PgmSoll(0)")->text(), "200 KB");
  r.Click("C_Next");
  EXPECT_TRUE(r.Shows("Picture_Drive"));
  EXPECT_EQ(r.shown().size(), 1u);
  // With room, Next runs the installation without the options page.
  r.toolkit.free_bytes[r.root.path().string()] = 1024 * 1024;
  ASSERT_FALSE(r.wizard->ShowPage());
  EXPECT_FALSE(r.W<QLabel>("PgmFree(0)")->styleSheet().contains("255, 0, 0"));
  r.Click("C_Next");
  EXPECT_TRUE(r.Shows("Picture_Fertig"));
  EXPECT_FALSE(r.W("C_Back")->isVisible());
  EXPECT_FALSE(r.W("C_Cancel")->isVisible());
  EXPECT_EQ(r.W<QPushButton>("C_Next")->text(), "Fertig");
  r.Click("C_Next");
  EXPECT_TRUE(r.window->ended());
  EXPECT_EQ(r.window->exit_code(), kestrin::kExitFinished);
}

TEST(SetupWindowTest, SameFileSystemShowsOneCentredFigure) {
  WindowRig r;
  r.SourceList(kPlainList);
  ASSERT_TRUE(r.Open(r.source.string()));
  EXPECT_FALSE(r.W("WinFree(0)")->isVisible());
  const int y = r.W("PgmFree(0)")->y();
  EXPECT_GT(y, r.W("PgmSoll(0)")->y());
  EXPECT_LT(y, r.W("WinSoll(0)")->y());
}

TEST(SetupWindowTest, RecordInTargetLeadsToTheMenuAndBack) {
  WindowRig r;
  r.SourceList("[Setup]\nTitle=Kit\nDefaultDir=%T\n[Viewer]\n[Client]\n[Neu]\n");
  r.TargetRecord(kRecord);
  ASSERT_TRUE(r.Open(r.source.string()));
  r.Click("C_Next");
  EXPECT_TRUE(r.Shows("Picture_UnInstall"));
  EXPECT_TRUE(r.W("C_Update")->isVisible());
  EXPECT_TRUE(r.W("Img_Update")->isVisible());
  EXPECT_EQ(r.window->findChild<QCheckBox*>("Komponente(2)"), nullptr);  // the record's list
  r.Click("C_Back");
  EXPECT_TRUE(r.Shows("Picture_Drive"));
  EXPECT_NE(r.window->findChild<QCheckBox*>("Komponente(2)"), nullptr);  // the source's again
}

TEST(SetupWindowTest, RemoveAllWithoutChangedFilesRunsWithoutBack) {
  WindowRig r;
  r.TargetRecord(kRecord);
  ASSERT_TRUE(r.Open("-setup " + r.target.string()));
  bool run_shown = false, back_enabled = true;
  r.steps.on_maintenance = [&](SetupSession&) {
    run_shown = r.Shows("Picture_Copy");
    back_enabled = r.W("C_Back")->isEnabled();
  };
  r.Click("C_UninstallAll");
  EXPECT_TRUE(run_shown);
  EXPECT_FALSE(back_enabled);
  EXPECT_TRUE(r.Shows("Picture_Fertig"));
  EXPECT_FALSE(r.W("C_Back")->isVisible());
}

TEST(SetupWindowTest, ChangedFilesListFollowsTheButtons) {
  WindowRig r;
  r.TargetRecord(kRecord);
  r.steps.changed = {"/a/one.txt", "/b/two.txt"};
  ASSERT_TRUE(r.Open("-setup " + r.target.string()));
  r.Click("C_UninstallAll");
  ASSERT_TRUE(r.Shows("Picture_ChangedFiles"));
  auto* list = r.W<QListWidget>("ChangedFiles");
  ASSERT_EQ(list->count(), 2);
  EXPECT_TRUE(list->item(0)->isSelected());
  r.Click("ChangedFiles_Keine");
  EXPECT_FALSE(list->item(1)->isSelected());
  EXPECT_FALSE(r.form().changed_files[1].marked);
  list->item(1)->setSelected(true);
  EXPECT_TRUE(r.form().changed_files[1].marked);
  r.Click("ChangedFiles_Alle");
  EXPECT_TRUE(list->item(0)->isSelected());
}

TEST(SetupWindowTest, CancelAsksAndEnds) {
  WindowRig r;
  r.SourceList(kComponentList);
  r.Answer("Setup wirklich abbrechen?", "Ja");
  ASSERT_TRUE(r.Open(r.source.string()));
  r.Click("C_Cancel");
  EXPECT_TRUE(r.window->ended());
  EXPECT_EQ(r.window->exit_code(), kestrin::kExitAborted);
}

TEST(SetupWindowTest, EscapeIsAbbruchOnlyWhileItShows) {
  WindowRig r;
  r.SourceList(kPlainList);
  r.Answer("Setup wirklich abbrechen?", "Nein", true);
  ASSERT_TRUE(r.Open(r.source.string()));
  auto escape = [&] {
    QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
    QApplication::sendEvent(r.window.get(), &key);
  };
  escape();
  ASSERT_EQ(r.shown().size(), 1u);
  EXPECT_EQ(r.shown()[0], "Setup Kit: Setup wirklich abbrechen?");
  r.Click("C_Next");
  ASSERT_TRUE(r.Shows("Picture_Fertig"));
  // "Abbruch" is hidden there: Escape does not offer to undo the finished run.
  escape();
  EXPECT_EQ(r.shown().size(), 1u);
  EXPECT_FALSE(r.window->ended());
  EXPECT_TRUE(r.Shows("Picture_Fertig"));
}

// Every text of every label, button, check box and frame under `top` is measured with the
// font its widget uses against the room the widget gives it; each widget lies inside its
// parent, so no container cuts it either.
void ExpectTextsFit(QWidget* top, const std::string& where) {
  for (QWidget* w : top->findChildren<QWidget*>()) {
    const QFontMetrics fm = w->fontMetrics();
    const std::string name = where + ": " + w->objectName().toStdString();
    QString text;
    QRect room;
    QRect need;
    if (auto* label = qobject_cast<QLabel*>(w)) {
      text = label->text();
      if (text.isEmpty()) continue;
      const int m = label->margin();
      room = label->contentsRect().adjusted(m, m, -m, -m);
      int flags = static_cast<int>(label->alignment());
      if (label->wordWrap()) flags |= Qt::TextWordWrap;
      need = fm.boundingRect(room, flags, text);
    } else if (auto* button = qobject_cast<QAbstractButton*>(w)) {
      text = button->text();
      if (text.isEmpty()) continue;
      QStyleOptionButton option;
      option.initFrom(button);
      option.text = text;
      const bool check = qobject_cast<QCheckBox*>(w) != nullptr;
      room = w->style()->subElementRect(
          check ? QStyle::SE_CheckBoxContents : QStyle::SE_PushButtonContents, &option, w);
      need = QRect(room.topLeft(), QSize(fm.horizontalAdvance(text), fm.height()));
    } else if (auto* box = qobject_cast<QGroupBox*>(w)) {
      text = box->title();
      QStyleOptionGroupBox option;
      option.initFrom(box);
      option.text = text;
      option.subControls = QStyle::SC_GroupBoxLabel | QStyle::SC_GroupBoxFrame;
      room = box->rect();
      need = w->style()->subControlRect(QStyle::CC_GroupBox, &option, QStyle::SC_GroupBoxLabel, w);
      need.setWidth(std::max(need.width(), fm.horizontalAdvance(text)));
    } else {
      continue;
    }
    EXPECT_TRUE(room.contains(need))
        << name << " '" << text.toStdString() << "' needs " << need.width() << "x" << need.height()
        << " at " << need.x() << "," << need.y() << ", has " << room.width() << "x" << room.height()
        << " at " << room.x() << "," << room.y();
    EXPECT_TRUE(w->parentWidget()->rect().contains(w->geometry()))
        << name << " '" << text.toStdString() << "' reaches out of its parent "
        << w->parentWidget()->objectName().toStdString();
  }
}

// Each page with the longest texts it can show: the figures of a large disk, every variant of
// the options text, the run and finish pages of removal, the maintenance buttons.
TEST(SetupWindowTest, FitsEveryText) {
  WindowRig r;
  r.SourceList(
      "[Setup]\nTitle=VideoKit\nDefaultDir=%T\n"
      "[Sender]\nFile1=1,,s,s,$(AppPath),,,1/1/2020,2147483647\n"
      "[Beispielfilm mit langem Namen]\nCDSetup=ask\n");
  WriteFile(r.source / "lizenz.txt", "Lizenz\n");
  // 72,784,560 KB free on the installation's file system, another one for Windows.
  r.toolkit.free_bytes[r.target.string()] = int64_t{72784560} * 1024;
  r.toolkit.free_bytes[r.root.path().string() + "/windows"] = int64_t{72784560} * 1024;
  r.toolkit.drives[r.target.string()] = 2;
  ASSERT_TRUE(r.Open(r.source.string()));
  EXPECT_GE(r.window->width(), 408);
  EXPECT_GE(r.window->height(), 350);
  ExpectTextsFit(r.window.get(), "Picture_Drive");
  r.Click("C_Next");
  ASSERT_TRUE(r.Shows("Picture_Lizenz"));
  ExpectTextsFit(r.window.get(), "Picture_Lizenz");
  r.Click("C_Next");
  ASSERT_TRUE(r.Shows("Picture_Optionen"));
  EXPECT_EQ(r.W<QLabel>("PgmFree(1)")->text(), "72784560 KB");
  EXPECT_EQ(r.W<QLabel>("PgmSoll(1)")->text(), "2097152 KB");
  ExpectTextsFit(r.window.get(), "Picture_Optionen 3");

  FormModel& f = r.session->form;
  for (int code : {103, 303}) {
    r.session->page_code = static_cast<int16_t>(code);
    ASSERT_FALSE(r.wizard->ShowPage());
    ExpectTextsFit(r.window.get(), "Picture_Optionen " + std::to_string(code));
  }
  for (DiskBlock& block : f.disk) {
    block.visible = true;
    block.pgm_soll = block.win_soll = "2097152 KB";
    block.pgm_free = {"72784560 KB", true, true, kDiskRow1Top};
    block.win_free = {"72784560 KB", true, true, kDiskRow2Top};
  }
  f.cd_tooltip_visible = true;
  f.label_copy = "Uninstall wird ausgeführt";
  f.run[0].text = "Registierung aktualisieren";
  f.run[1].text = "Programm-Manager-Gruppe/Icons entfernen";
  f.run[2].text = "Dateien entfernen";
  for (RunLine& line : f.run) line.bold = line.visible = true;
  f.label_status1 = "Quell-File: \n" + r.SourceDir() + "sender";
  f.label_status2 = "Ziel-File: \n" + r.TargetDir() + "sender";
  f.check_readme = {" readme.hlp jetzt anzeigen", true, true, true, ""};
  f.c_update.visible = true;
  f.label11 = f.label_welcome = "VideoKit";
  r.window->Refresh();
  ExpectTextsFit(r.window.get(), "every page");

  // The window grew with its texts and stays as large: the design is only the least.
  const QSize grown = r.window->size();
  f.cd_tooltip_visible = false;
  r.window->Refresh();
  EXPECT_EQ(r.window->size(), grown);
}

TEST(SelectPathDialogTest, FitsEveryText) {
  kit_test::TempSystemRoot root;
  SelectPathDialog dialog(root.path().string() + "/new/kit/");
  ExpectTextsFit(&dialog, "SelectPath");
}

// Escape (or closing the box) answers the box's safe button; on Abort/Retry/Ignore that is
// "Abbrechen", never "Ignorieren", which would pass an error over unseen.
TEST(QtPrompterTest, EscapeNeverIgnores) {
  const std::pair<Buttons, Answer> cases[] = {
      {Buttons::kAbortRetryIgnore, Answer::kAbort}, {Buttons::kOk, Answer::kOk},
      {Buttons::kOkCancel, Answer::kCancel},        {Buttons::kYesNo, Answer::kNo},
      {Buttons::kRetryCancel, Answer::kCancel},
  };
  for (const auto& [buttons, expected] : cases) {
    QtPrompter prompter;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&poll] {
      QWidget* box = QApplication::activeModalWidget();
      if (!box) return;
      poll.stop();
      QKeyEvent key(QEvent::KeyPress, Qt::Key_Escape, Qt::NoModifier);
      QApplication::sendEvent(box, &key);
    });
    poll.start(10);
    // The default button is Retry, as the copy errors have it.
    EXPECT_EQ(prompter.Show({"Kann Datei nicht öffnen:", "Setup-Meldung", buttons, Icon::kWarning,
                             AnswerCount(buttons) > 1 ? 1 : 0}),
              expected)
        << AnswerCaption(expected);
    EXPECT_EQ(EscapeAnswer(buttons), expected);
  }
}

TEST(SelectPathDialogTest, ShowsTheSplitAndReturnsTheText) {
  kit_test::TempSystemRoot root;
  const std::string base = root.path().string();
  {
    SelectPathDialog dialog(base + "/new/kit/");
    EXPECT_EQ(dialog.objectName(), "SelectPath");
    EXPECT_EQ(dialog.windowTitle(), QString::fromUtf8("Verzeichnis wählen"));
    auto* text = dialog.findChild<QLineEdit*>("Text1");
    ASSERT_NE(text, nullptr);
    EXPECT_EQ(text->text().toStdString(), base + "/new/kit");
    auto* list = dialog.findChild<QListWidget*>("Verzeichnis1");
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->item(0)->text().toStdString(), base);
    EXPECT_NE(dialog.findChild<QObject*>("Laufwerk1"), nullptr);
    text->setText(" /opt/other/ ");
    dialog.findChild<QPushButton*>("Befehl2")->click();
    EXPECT_EQ(dialog.result(), "/opt/other");
  }
  {
    SelectPathDialog dialog(base);
    dialog.findChild<QPushButton*>("Befehl1")->click();
    EXPECT_EQ(dialog.result(), "");
  }
}

}  // namespace
}  // namespace kestrin_test
