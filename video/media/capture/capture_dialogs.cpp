#include "media/capture/capture_dialogs.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialog>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

#include <algorithm>

#include "media/capture/capture_device.h"
#include "media/codec/select_codec_dialog.h"

namespace video {

namespace {

CaptureDialogs::Runner& TheRunner() {
  static CaptureDialogs::Runner runner;
  return runner;
}

// OK and Abbrechen under the dialog's content.
void AddButtons(QDialog& dialog, QVBoxLayout* layout) {
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  buttons->button(QDialogButtonBox::Cancel)->setText("Abbrechen");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  layout->addWidget(buttons);
}

}  // namespace

void CaptureDialogs::SetRunner(Runner runner) {
  TheRunner() = std::move(runner);
}

int CaptureDialogs::RunDialog(QDialog& dialog) {
  if (TheRunner()) return TheRunner()(dialog);
  return dialog.exec();
}

bool CaptureDialogs::Format(QWidget* parent, CaptureDevice& device) {
  const auto choices = device.SizeChoices();
  const BitmapInfoHeader current = device.Format();
  QDialog dialog(parent);
  dialog.setObjectName("DlgVideoFormat");
  dialog.setWindowTitle("Videoformat");
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout();
  auto* sizes = new QComboBox(&dialog);
  sizes->setObjectName("sizes");
  // The choice the device runs with; without one, the first of the current size.
  const bool marked =
      std::any_of(choices.begin(), choices.end(), [](const auto& c) { return c.current; });
  bool found = false;
  for (const auto& c : choices) {
    sizes->addItem(QString::fromStdString(c.label));
    if (!found &&
        (marked ? c.current : c.width == current.biWidth && c.height == current.biHeight)) {
      sizes->setCurrentIndex(sizes->count() - 1);
      found = true;
    }
  }
  form->addRow("Bildgröße:", sizes);
  layout->addLayout(form);
  AddButtons(dialog, layout);
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  const int index = sizes->currentIndex();
  if (index < 0 || index >= int(choices.size())) return false;
  return device.SetSize(choices[size_t(index)]);
}

bool CaptureDialogs::Source(QWidget* parent, CaptureDevice& device) {
  const auto settings = device.Settings();
  if (settings.empty()) return false;
  QDialog dialog(parent);
  dialog.setObjectName("DlgVideoSource");
  dialog.setWindowTitle("Videoquelle");
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout();
  // One editor per setting; each reads its value back when the dialog is confirmed.
  std::vector<std::function<int32_t()>> readers;
  for (const auto& s : settings) {
    const QString name = QString::fromStdString(s.name);
    switch (s.kind) {
      case DeviceSetting::Kind::kBoolean: {
        auto* box = new QCheckBox(&dialog);
        box->setObjectName(name);
        box->setChecked(s.value != 0);
        form->addRow(name, box);
        readers.push_back([box] { return box->isChecked() ? 1 : 0; });
        break;
      }
      case DeviceSetting::Kind::kMenu: {
        auto* combo = new QComboBox(&dialog);
        combo->setObjectName(name);
        for (const auto& [value, text] : s.menu) {
          combo->addItem(QString::fromStdString(text), value);
          if (value == s.value) combo->setCurrentIndex(combo->count() - 1);
        }
        form->addRow(name, combo);
        readers.push_back([combo, s] {
          return combo->currentIndex() < 0 ? s.value : combo->currentData().toInt();
        });
        break;
      }
      case DeviceSetting::Kind::kInteger: {
        auto* slider = new QSlider(Qt::Horizontal, &dialog);
        slider->setObjectName(name);
        slider->setRange(s.minimum, s.maximum);
        slider->setSingleStep(s.step);
        slider->setValue(s.value);
        form->addRow(name, slider);
        readers.push_back([slider] { return slider->value(); });
        break;
      }
    }
  }
  layout->addLayout(form);
  AddButtons(dialog, layout);
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  bool all = true;
  for (size_t i = 0; i < settings.size(); ++i) {
    const int32_t value = readers[i]();
    if (value != settings[i].value) all = device.SetSetting(settings[i].id, value) && all;
  }
  return all;
}

bool CaptureDialogs::Display(QWidget* parent, const CaptureDevice& device) {
  const auto facts = device.Facts();
  if (facts.empty()) return false;
  QDialog dialog(parent);
  dialog.setObjectName("DlgVideoDisplay");
  dialog.setWindowTitle("Videoanzeige");
  auto* layout = new QVBoxLayout(&dialog);
  auto* form = new QFormLayout();
  for (const auto& fact : facts) {
    auto* value = new QLabel(QString::fromStdString(fact.value), &dialog);
    value->setObjectName(QString::fromStdString(fact.name));
    value->setTextInteractionFlags(Qt::TextSelectableByMouse);
    form->addRow(QString::fromStdString(fact.name) + ":", value);
  }
  layout->addLayout(form);
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText("OK");
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  layout->addWidget(buttons);
  RunDialog(dialog);
  return true;
}

bool CaptureDialogs::Compression(QWidget* parent, CaptureCompression& compression,
                                 const BitmapInfoHeader* input) {
  CompressorChoice preset;
  if (compression.fourcc != 0) {
    preset.flags = kCompVarsValid;
    preset.type = kIcTypeVideo;
    preset.handler = compression.fourcc;
    preset.quality = compression.quality;
    preset.key_frame_every = compression.key_frame_every;
  }
  // The codec manager's choice dialog, run like the other driver dialogs. Only its settings
  // are kept: sequence capture opens the compressor itself when it starts.
  SelectCodecDialog dialog(parent, preset, SelectCodecDialog::kKeyFrame, "Select Codec", input);
  if (RunDialog(dialog) != QDialog::Accepted) return false;
  const CompressorChoice result = dialog.Result();
  compression.fourcc = result.handler;
  compression.quality = result.quality;
  compression.key_frame_every = result.key_frame_every;
  return true;
}

}  // namespace video
