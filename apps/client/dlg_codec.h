#pragma once
// The codec dialog DlgCodec ("Codec"): the server's encoder code, quality and key-frame
// interval. OK sends the change and closes only when the server accepted it.
//
// Thread: the GUI thread.

#include <functional>

#include <QDialog>

#include "client/main_logic.h"

class QLineEdit;

namespace client {

class DlgCodec : public QDialog {
 public:
  DlgCodec(QWidget* parent, std::function<bool(const CodecFields&)> on_ok);

  void SetFields(const CodecFields& fields);
  CodecFields Fields() const;
  void ClickOk();

 private:
  std::function<bool(const CodecFields&)> on_ok_;
  QLineEdit* t_codec_;
  QLineEdit* t_qualitaet_;
  QLineEdit* t_keyframes_;
};

}  // namespace client
