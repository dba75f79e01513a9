#include "media/codec/select_codec_dialog.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QSlider>
#include <QSpinBox>
#include <QVBoxLayout>

#include <vector>

#include "frame/frame_rules.h"
#include "media/codec/codec_manager.h"
#include "media/codec/four_cc.h"

namespace video {

CompressorChoice CompressorChoice::Settings() const {
  CompressorChoice c;
  c.size = size;
  c.flags = flags;
  c.type = type;
  c.handler = handler;
  c.key_frame_every = key_frame_every;
  c.data_rate = data_rate;
  c.quality = quality;
  return c;
}

bool SelectCodecDialog::CompressorStarts(uint32_t fourcc, const BitmapInfoHeader* input) {
  // A codec the library knows may still fail to start (an encoder missing from this build
  // of the library, one that needs hardware): try the steps a first frame would take.
  BitmapInfoHeader probe;
  probe.biWidth = 160;
  probe.biHeight = 120;
  probe.biBitCount = 24;
  probe.biSizeImage = 160 * 3 * 120;
  const BitmapInfoHeader* format = input ? input : &probe;
  auto codec = CodecManager::Instance().Open(fourcc, CodecMode::kCompress);
  if (!codec || codec->CompressQuery(format, nullptr) != kIcErrOk) return false;
  const int32_t size = codec->CompressGetFormatSize(format);
  if (size < int32_t(sizeof(BitmapInfoHeader))) return false;
  std::vector<uint8_t> output(size_t(size), 0);
  auto* out = reinterpret_cast<BitmapInfoHeader*>(output.data());
  if (codec->CompressGetFormat(format, out) != kIcErrOk) return false;
  const bool started = codec->CompressBegin(format, out) == kIcErrOk;
  if (started) codec->CompressEnd();
  return started;
}

SelectCodecDialog::SelectCodecDialog(QWidget* owner, const CompressorChoice& preset,
                                     uint32_t fields, const QString& title,
                                     const BitmapInfoHeader* input)
    : QDialog(owner) {
  setObjectName("SelectCodec");
  setWindowTitle(title);
  setModal(true);
  MakeFields(input);
  LayOut(fields);
  ApplyPreset(preset);
  connect(compressor_, &QComboBox::currentIndexChanged, this, [this](int) { CodecChanged(); });
  CodecChanged();
}

void SelectCodecDialog::MakeFields(const BitmapInfoHeader* input) {
  compressor_ = new QComboBox(this);
  compressor_->setObjectName("compressor");
  compressor_->addItem(QStringLiteral("Volle Einzelbilder (unkomprimiert)"),
                       QVariant::fromValue(0u));
  quality_flags_.push_back(0);
  for (const CodecInfo& info : CodecManager::Instance().Compressors()) {
    if (!CompressorStarts(info.fourcc, input)) continue;
    const QString text = QString::fromStdString(info.description) + " (" +
                         QString::fromStdString(FourCCText(info.fourcc)) + ")";
    compressor_->addItem(text, QVariant::fromValue(info.fourcc));
    quality_flags_.push_back(info.flags);
  }

  quality_ = new QSlider(Qt::Horizontal, this);
  quality_->setObjectName("quality");
  quality_->setRange(0, 100);
  quality_label_ = new QLabel(this);
  connect(quality_, &QSlider::valueChanged, this,
          [this](int v) { quality_label_->setText(QString::number(v)); });

  key_frame_check_ = new QCheckBox(QStringLiteral("Keyframe alle"), this);
  key_frame_check_->setObjectName("key_frame_check");
  key_frame_ = new QSpinBox(this);
  key_frame_->setObjectName("key_frame");
  key_frame_->setRange(1, 32767);
  data_rate_check_ = new QCheckBox(QStringLiteral("Datenrate"), this);
  data_rate_check_->setObjectName("data_rate_check");
  data_rate_ = new QSpinBox(this);
  data_rate_->setObjectName("data_rate");
  data_rate_->setRange(1, 1000000);
}

void SelectCodecDialog::LayOut(uint32_t fields) {
  auto* form = new QFormLayout;
  form->addRow(QStringLiteral("Komprimierungsprogramm:"), compressor_);
  auto* quality_row = new QHBoxLayout;
  quality_row->addWidget(quality_, 1);
  quality_row->addWidget(quality_label_);
  form->addRow(QStringLiteral("Komprimierungsqualität:"), quality_row);
  auto* key_row = new QHBoxLayout;
  key_row->addWidget(key_frame_);
  auto* frames = new QLabel(QStringLiteral("Frames"), this);
  frames->setObjectName("key_frame_unit");
  key_row->addWidget(frames);
  form->addRow(key_frame_check_, key_row);
  auto* rate_row = new QHBoxLayout;
  rate_row->addWidget(data_rate_);
  auto* kbs = new QLabel(QStringLiteral("KB/s"), this);
  kbs->setObjectName("data_rate_unit");
  rate_row->addWidget(kbs);
  form->addRow(data_rate_check_, rate_row);
  // A field left out goes with its unit: the whole row is hidden.
  form->setRowVisible(data_rate_check_, (fields & kDataRate) != 0);
  form->setRowVisible(key_frame_check_, (fields & kKeyFrame) != 0);

  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
  buttons->button(QDialogButtonBox::Ok)->setText(QStringLiteral("OK"));
  buttons->button(QDialogButtonBox::Cancel)->setText(QStringLiteral("Abbrechen"));
  connect(buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
  connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);

  auto* layout = new QVBoxLayout(this);
  layout->addLayout(form);
  layout->addWidget(buttons);
}

void SelectCodecDialog::ApplyPreset(const CompressorChoice& preset) {
  // The earlier choice, else full frames at the usual defaults.
  int index = 0;
  if (preset.valid()) {
    for (int i = 1; i < compressor_->count(); ++i)
      if (SameFourCC(compressor_->itemData(i).toUInt(), preset.handler)) index = i;
  }
  compressor_->setCurrentIndex(index);
  quality_->setValue(preset.valid() && preset.quality >= 0 ? preset.quality / 100 : 75);
  quality_label_->setText(QString::number(quality_->value()));
  key_frame_check_->setChecked(preset.valid() && preset.key_frame_every > 0);
  key_frame_->setValue(preset.valid() && preset.key_frame_every > 0 ? preset.key_frame_every : 15);
  data_rate_check_->setChecked(preset.valid() && preset.data_rate > 0);
  data_rate_->setValue(preset.valid() && preset.data_rate > 0 ? preset.data_rate : 300);
}

void SelectCodecDialog::CodecChanged() {
  const int i = compressor_->currentIndex();
  const bool has_quality = i >= 0 && (quality_flags_[size_t(i)] & kVidcfQuality);
  quality_->setEnabled(has_quality);
  quality_label_->setEnabled(has_quality);
  const bool compressing = i > 0;
  key_frame_check_->setEnabled(compressing);
  key_frame_->setEnabled(compressing);
  data_rate_check_->setEnabled(compressing);
  data_rate_->setEnabled(compressing);
}

CompressorChoice SelectCodecDialog::Result() const {
  CompressorChoice c;
  c.flags = kCompVarsValid;
  c.type = kIcTypeVideo;
  const int i = compressor_->currentIndex();
  c.handler = i > 0 ? compressor_->itemData(i).toUInt() : 0;
  const bool has_quality = i > 0 && (quality_flags_[size_t(i)] & kVidcfQuality);
  c.quality = has_quality ? quality_->value() * 100 : kQualityDefault;
  c.key_frame_every = key_frame_check_->isChecked() ? key_frame_->value() : 0;
  c.data_rate = data_rate_check_->isChecked() ? data_rate_->value() : 0;
  return c;
}

bool SelectCodecDialog::Choose(QWidget* owner, CompressorChoice* choice, uint32_t fields,
                               const QString& title, const BitmapInfoHeader* input) {
  if (!choice) return false;
  SelectCodecDialog dialog(owner, *choice, fields, title, input);
  if (dialog.exec() != QDialog::Accepted) return false;
  CompressorChoice result = dialog.Result();
  if (result.handler != 0) {
    result.codec = CodecManager::Instance().Open(result.handler, CodecMode::kCompress);
    if (!result.codec) result.handler = 0;  // uninstalled meanwhile: full frames
  }
  Free(choice);
  *choice = std::move(result);
  return true;
}

void SelectCodecDialog::Free(CompressorChoice* choice) {
  if (!choice || !choice->valid()) return;
  // Dropping the record closes its compressor, exactly once.
  *choice = CompressorChoice();
}

}  // namespace video
