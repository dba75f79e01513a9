#pragma once
// A system message box as Windows' MessageBox showed it, on Qt: text, title and the MB_ style
// bits (buttons in the low four bits, icon in the next four, default button in the next),
// with German button texts. No owner window.
//
// Thread: the GUI thread.

#include <cstdint>
#include <string>

class QMessageBox;

namespace video {

// Fills `box` from the text, title and style bits (used by ShowSystemMessageBox; tests check
// it without showing anything).
void ConfigureSystemMessageBox(QMessageBox& box, const std::string& text, uint32_t style,
                               const std::string& caption);
// Shows the box modally and returns when the user closed it.
void ShowSystemMessageBox(const std::string& text, uint32_t style, const std::string& caption);

}  // namespace video
