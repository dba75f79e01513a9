#pragma once
// The input box for a file name: the prompt, a line to type the name into, and a button that
// opens the desktop's file dialog and puts the chosen file into that line. A typed name works
// as in a plain input box.
//
// Thread: the GUI thread.

#include <functional>

#include <QDialog>

class QLineEdit;
class QPushButton;

namespace apps {

class FileNameDialog : public QDialog {
 public:
  // `saving`: the file dialog asks for a file to write, else for one to read.
  FileNameDialog(const QString& prompt, const QString& title, const QString& default_text,
                 bool saving, QWidget* parent = nullptr);

  QString FileName() const;
  QLineEdit* NameField() const { return name_; }
  QPushButton* BrowseButton() const { return browse_; }
  // The file dialog; a test puts its own answer here. An empty answer changes nothing.
  std::function<QString(QWidget* parent, const QString& start)> choose;

 private:
  void Browse();

  QLineEdit* name_ = nullptr;
  QPushButton* browse_ = nullptr;
};

}  // namespace apps
