#pragma once
// Whether every text of a window fits the widget that shows it in the font in use, measured
// with QFontMetrics in each widget's own font: labels (wrapped or not, with their frame and
// indent), buttons of every kind, group-box titles, the current text of combo boxes, every
// widget inside its window, and the window title beside the title bar's buttons.
//
// Thread: the GUI thread.

#include <string>
#include <vector>

class QWidget;

namespace kit_test {

// One line per text that does not fit, naming the widget, the text and the room; empty when
// everything fits. Widgets hidden in `window` are not looked at. Without `title` the window
// title is left out (a window whose inner area fits its picture exactly).
std::vector<std::string> TextMisfits(const QWidget& window, bool title = true);

}  // namespace kit_test
