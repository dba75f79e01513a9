// The text-fit check finds each kind of cut text it knows, and passes a window laid out by
// its texts.
#include <gtest/gtest.h>
#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMainWindow>
#include <QMenuBar>
#include <QPushButton>
#include <QRadioButton>
#include <QToolButton>

#include "support/text_fit.h"

namespace {

// `problems` holds exactly one line, naming `name`.
void ExpectOneNaming(const std::vector<std::string>& problems, const std::string& name) {
  ASSERT_EQ(problems.size(), 1u) << ::testing::PrintToString(problems);
  EXPECT_NE(problems[0].find(name), std::string::npos) << problems[0];
}

TEST(TextFitTest, FindsEachCutText) {
  struct Case {
    const char* name;
    std::function<QWidget*(QWidget*)> make;  // a widget too small for its text
  } cases[] = {
      {"label_narrow", [](QWidget* p) { return new QLabel("Datenrate:", p); }},
      {"label_low",
       [](QWidget* p) {
         auto* l = new QLabel("0 kBit/s", p);
         l->setFrameShape(QFrame::Box);
         return l;
       }},
      {"button", [](QWidget* p) { return new QPushButton("Abbrechen", p); }},
      {"option", [](QWidget* p) { return new QRadioButton("UDP / IP", p); }},
      {"check", [](QWidget* p) { return new QCheckBox("Keyframe alle", p); }},
      {"edit", [](QWidget* p) { return new QLineEdit("localhost:2000", p); }},
      {"tool",
       [](QWidget* p) {
         auto* t = new QToolButton(p);
         t->setText("&Verbindungen");
         t->setToolButtonStyle(Qt::ToolButtonTextOnly);
         return t;
       }},
      {"combo",
       [](QWidget* p) {
         auto* c = new QComboBox(p);
         c->addItems({"MJPG", "Volle Einzelbilder (unkomprimiert)"});
         return c;
       }},
  };
  for (const Case& c : cases) {
    QDialog dialog;
    dialog.resize(400, 300);
    QWidget* w = c.make(&dialog);
    w->setObjectName(c.name);
    const QSize hint = w->sizeHint();
    // Narrow cases lose a third of their width; "label_low" loses height only.
    if (std::string(c.name) == "label_low")
      w->setGeometry(0, 0, hint.width(), hint.height() - 6);
    else
      w->setGeometry(0, 0, hint.width() * 2 / 3, hint.height());
    dialog.show();
    ExpectOneNaming(kit_test::TextMisfits(dialog), c.name);
    // At the size it asks for, the same widget passes.
    w->resize(hint);
    EXPECT_TRUE(kit_test::TextMisfits(dialog).empty()) << c.name;
  }
}

TEST(TextFitTest, MenuBarWithEntriesBehindTheChevron) {
  QMainWindow window;
  for (const char* caption : {"&Datei", "&Bearbeiten", "&Quelle", "&Komprimierung", "&Ansicht",
                              "&Optionen", "Verbindungen"})
    window.menuBar()->addMenu(caption)->menuAction()->setObjectName(caption);
  window.setCentralWidget(new QWidget);
  window.resize(200, 150);
  window.show();
  const std::vector<std::string> problems = kit_test::TextMisfits(window);
  bool chevron = false, verbindungen = false;
  for (const std::string& p : problems) {
    chevron = chevron || p.find("extension button") != std::string::npos;
    verbindungen = verbindungen || p.find("Verbindungen") != std::string::npos;
  }
  EXPECT_TRUE(chevron) << ::testing::PrintToString(problems);
  EXPECT_TRUE(verbindungen) << ::testing::PrintToString(problems);
  window.resize(window.menuBar()->sizeHint().width() + 10, 150);
  EXPECT_TRUE(kit_test::TextMisfits(window).empty())
      << ::testing::PrintToString(kit_test::TextMisfits(window));
}

TEST(TextFitTest, SeparatorWithCaptionAndCutTitle) {
  QMainWindow window;
  QMenu* menu = window.menuBar()->addMenu("&Datei");
  menu->addAction("&Beenden");
  QAction* separator = menu->addSeparator();
  separator->setObjectName("menu_d1");
  separator->setText("-");
  window.setCentralWidget(new QWidget);
  window.resize(300, 200);
  window.show();
  ExpectOneNaming(kit_test::TextMisfits(window), "menu_d1");
  separator->setText(QString());
  EXPECT_TRUE(kit_test::TextMisfits(window).empty());

  window.setWindowTitle("localhost > 3000:UDP, a title far wider than its window");
  ExpectOneNaming(kit_test::TextMisfits(window), "title");
}

TEST(TextFitTest, LaidOutDialogPasses) {
  QDialog dialog;
  auto* grid = new QGridLayout(&dialog);
  grid->addWidget(new QLabel("&Rechner:"), 0, 0);
  grid->addWidget(new QLineEdit("localhost:2000"), 1, 0);
  grid->addWidget(new QRadioButton("&UDP / IP"), 2, 0);
  grid->addWidget(new QPushButton("Abbrechen"), 3, 0);
  dialog.setWindowTitle("Verbinden");
  dialog.show();
  EXPECT_TRUE(kit_test::TextMisfits(dialog).empty())
      << ::testing::PrintToString(kit_test::TextMisfits(dialog));
}

}  // namespace
