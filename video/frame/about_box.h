#pragma once
// The library's About box, shared by every control: caption "Vurud.Ivi 1.0.0.3", a picture,
// the maker's notice and an OK button, laid out in dialog units of an 8-point font.
//
// Thread: the GUI thread.

#include <QDialog>

namespace video {

class AboutBox : public QDialog {
 public:
  explicit AboutBox(QWidget* parent = nullptr);

  // Shows the dialog modally; returns when it is closed.
  static void Show();
};

}  // namespace video
