#pragma once
// The window of the directory dialog `SelectPath`: label, `Text1`, the directory list
// `Verzeichnis1`, the drive list `Laufwerk1`, `Befehl2` "Übernehmen" and `Befehl1`
// "Abbrechen". The logic is SelectPath.
//
// Used on the GUI thread only.

#include <QDialog>

#include "wizard/select_path.h"

class QComboBox;
class QLineEdit;
class QListWidget;

namespace kestrin {

class SelectPathDialog : public QDialog {
 public:
  SelectPathDialog(const std::string& handed, QWidget* parent = nullptr);

  // The chosen directory, or the empty text after "Abbrechen".
  const std::string& result() const { return result_; }

  // Shows the dialog modally and returns its result.
  static std::string Choose(const std::string& handed, QWidget* parent);

 private:
  void Refresh();
  void OnDirectoryActivated(int row);
  void OnDriveChanged(int index);

  SelectPath logic_;
  std::string result_;
  QLineEdit* text1_;
  QListWidget* verzeichnis1_;
  QComboBox* laufwerk1_;
};

}  // namespace kestrin
