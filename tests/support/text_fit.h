#pragma once
// Checks that every text of a window or dialog fits the widget that shows it, measured with
// QFontMetrics in the widget's own font: labels, buttons, tool buttons with a caption, check
// and option buttons, line edits, combo boxes, group boxes, the menu bar (no entry hidden
// behind the extension chevron), the menus under it (no separator drawn with a caption) and
// the window title against the window's width. Used by the programs' window tests, at scale
// 1 and under QT_SCALE_FACTOR=2.
//
//   for (const QFont& font : kit_test::FontsInUse()) {
//     kit_test::ScopedAppFont in_use(font);
//     MainWindow window;  // made under the font
//     window.show();
//     EXPECT_THAT(kit_test::TextsThatDoNotFit(&window), ::testing::IsEmpty());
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

// The width a window manager takes from a title bar for its buttons and margins.
inline constexpr int kTitleBarAllowance = 96;

// One line for each text that does not fit: "<object name> (<class>): \"text\" needs N px,
// has M". Hidden widgets are left out; `top` is laid out and polished first.
std::vector<std::string> TextsThatDoNotFit(QWidget* top);

// The problems one to a line, for a failure message.
std::string Listed(const std::vector<std::string>& problems);

// Runs `inside` on the modal dialog the code under test shows next, from the event loop that
// dialog runs; `inside` must close it. `*seen` tells whether one was shown.
void WhenModalShown(std::function<void(QDialog*)> inside, bool* seen);

// Runs `show`, which opens a modal dialog and returns once it has closed; the dialog is
// checked as it shows and then closed. Like TextsThatDoNotFit, plus "no modal dialog shown"
// when `show` opened none.
std::vector<std::string> TextsThatDoNotFitInModal(const std::function<void()>& show);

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
