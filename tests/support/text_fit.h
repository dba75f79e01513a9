#pragma once
// Whether every text of a window fits the widget that shows it in the font in use, measured
// with QFontMetrics in each widget's own font: labels (wrapped or not, with their frame and
// indent), buttons of every kind (tool buttons that show a caption too), line edits, every
// entry of a combo box, group-box titles, the menu bar (no entry hidden behind the extension
// chevron) and its menus (no separator drawn with a caption), every widget inside its window,
// and the window title beside the title bar's buttons. The programs' window tests run it at
// scale 1 and under QT_SCALE_FACTOR=2, in each of FontsInUse:
//
//   for (const QFont& font : kit_test::FontsInUse()) {
//     kit_test::ScopedAppFont in_use(font);
//     MainWindow window;  // made under the font
//     window.show();
//     EXPECT_EQ(kit_test::TextMisfits(window), std::vector<std::string>{});
//   }
//
// Thread: the GUI thread.

#include <functional>
#include <string>
#include <vector>

#include <QFont>

class QDialog;
class QWidget;

namespace kit_test {

// One line per text that does not fit, naming the widget, the text and the room; empty when
// everything fits. Widgets hidden in `window` are not looked at. Without `title` the window
// title is left out (a window whose inner area fits its picture exactly).
std::vector<std::string> TextMisfits(const QWidget& window, bool title = true);

// Runs `show`, which opens a modal dialog and returns once it has closed; the dialog is
// checked as it shows and then closed. TextMisfits of that dialog, plus "no modal dialog
// shown" when `show` opened none.
std::vector<std::string> TextMisfitsOfModal(const std::function<void()>& show);

// Runs `inside` on the modal dialog the code under test shows next, from the event loop that
// dialog runs; `inside` must close it. `*seen` tells whether one was shown.
void WhenModalShown(std::function<void(QDialog*)> inside, bool* seen);

// The misfits one to a line, for a failure message.
std::string Listed(const std::vector<std::string>& misfits);

// The fonts a text-fit test runs under: the platform's own, and the Debian desktop's default
// (DejaVu Sans 10 pt at 100 dots per inch: 14 px).
std::vector<QFont> FontsInUse();

// The application font for one scope; windows made inside it use it.
class ScopedAppFont {
 public:
  explicit ScopedAppFont(const QFont& font);
  ~ScopedAppFont();
  ScopedAppFont(const ScopedAppFont&) = delete;
  ScopedAppFont& operator=(const ScopedAppFont&) = delete;

 private:
  QFont previous_;
};

}  // namespace kit_test
