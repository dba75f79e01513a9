#pragma once
// The connect dialog DlgConnect ("Verbinden"): server as host:command port, data rate and
// transport. OK asks the window's logic and closes only when the stream was granted.
//
// Thread: the GUI thread.

#include <functional>

#include <QDialog>

#include "client/main_logic.h"

class QLineEdit;
class QPushButton;
class QRadioButton;

namespace client {

class DlgConnect : public QDialog {
 public:
  // `on_ok` runs for OK; true closes the dialog.
  DlgConnect(QWidget* parent, std::function<bool(const ConnectFields&)> on_ok);

  void SetFields(const ConnectFields& fields);
  ConnectFields Fields() const;
  // The OK button's action, as a click runs it.
  void ClickOk();

 private:
  std::function<bool(const ConnectFields&)> on_ok_;
  QLineEdit* t_rechner_;
  QLineEdit* t_datenrate_;
  QRadioButton* option_udp_;
  QRadioButton* option_tcp_;
};

// Centres `dialog` on `owner` (left = owner left + owner width / 2 - dialog width / 2).
void CentreOn(QWidget* dialog, const QWidget* owner);

}  // namespace client
