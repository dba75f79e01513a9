#pragma once
// The driver dialogs of the capture window, as Qt dialogs over what the device offers:
//   format:      the device's sizes (a camera's from its V4L2 format list);
//   source:      the device's settings (a camera's V4L2 controls: brightness, contrast, ...);
//   display:     what the device reports of itself (a camera's driver, card, bus, format);
//   compression: the codec for sequence capture, through the codec manager's choice dialog.
//
// Every dialog runs through RunDialog, so a test or an unattended run can answer it.
//
// Thread: the GUI thread.

#include <functional>

#include "media/capture/capture_compression.h"
#include "video/bitmap_info_header.h"

class QDialog;
class QWidget;

namespace video {

class CaptureDevice;

class CaptureDialogs {
 public:
  // Answers a dialog in place of a user: gets the dialog, already filled in, and returns its
  // result (QDialog::Accepted or Rejected). Empty: QDialog::exec.
  using Runner = std::function<int(QDialog& dialog)>;
  static void SetRunner(Runner runner);
  static int RunDialog(QDialog& dialog);

  // True when the user confirmed and the device took the choice.
  static bool Format(QWidget* parent, CaptureDevice& device);
  static bool Source(QWidget* parent, CaptureDevice& device);
  // Shows the device's facts; true when there were any.
  static bool Display(QWidget* parent, const CaptureDevice& device);
  // Lists the compressors that take `input` (the capture format).
  static bool Compression(QWidget* parent, CaptureCompression& compression,
                          const BitmapInfoHeader* input);
};

}  // namespace video
