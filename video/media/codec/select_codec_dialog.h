#pragma once
// The compressor choice dialog, titled by its caller ("Select Codec"): lists "Full Frames
// (uncompressed)" and every installed compressor that starts on this machine, with its code,
// with quality, key-frame and data-rate fields. Choose() is the stand-in for ICCompressorChoose and
// Free() for ICCompressorFree.
//
//   video::CompressorChoice choice;          // all zero until the first choice
//   if (video::SelectCodecDialog::Choose(owner, &choice,
//           video::SelectCodecDialog::kKeyFrame | video::SelectCodecDialog::kDataRate,
//           "Select Codec")) {
//     // choice.handler: the chosen code, 0 for full frames; choice.codec: the compressor
//     // the dialog opened (null for full frames); key_frame_every, data_rate, quality.
//   }
//
// Thread: the GUI thread.

#include <memory>

#include <QDialog>

#include "media/codec/codec_instance.h"

class QCheckBox;
class QComboBox;
class QLabel;
class QSlider;
class QSpinBox;

namespace video {

inline constexpr uint32_t kCompVarsValid = 0x0001;
inline constexpr int32_t kQualityDefault = -1;

// The record the dialog fills, after COMPVARS.
struct CompressorChoice {
  uint32_t size = sizeof(CompressorChoice);
  uint32_t flags = 0;                    // kCompVarsValid once a choice was made
  uint32_t type = 0;                     // kIcTypeVideo
  uint32_t handler = 0;                  // code of the chosen compressor; 0: full frames
  std::unique_ptr<CodecInstance> codec;  // the compressor opened for the choice, or null
  int32_t key_frame_every = 0;           // 0: no key-frame field value
  int32_t data_rate = 0;                 // kilobytes per second; 0: none
  int32_t quality = 0;                   // 0 to 10000, kQualityDefault without quality control

  bool valid() const { return (flags & kCompVarsValid) != 0; }
  // Everything but the opened compressor.
  CompressorChoice Settings() const;
};

class SelectCodecDialog : public QDialog {
 public:
  enum Field : uint32_t { kKeyFrame = 0x1, kDataRate = 0x2 };

  // Shows the dialog modally, owned by `owner` (may be null), preset from `choice` when it is
  // valid. OK: releases what `choice` held, stores the new choice (opening its compressor)
  // and returns true. Cancel: returns false and leaves `choice` alone. With `input`, only
  // compressors that take that format are listed.
  static bool Choose(QWidget* owner, CompressorChoice* choice, uint32_t fields,
                     const QString& title, const BitmapInfoHeader* input = nullptr);
  // Closes the compressor of a valid choice and sets the record to all zero.
  static void Free(CompressorChoice* choice);
  // True when the compressor `fourcc` opens and begins compressing `input` (without one, a
  // small 24-bit frame), as the dialog lists it.
  static bool CompressorStarts(uint32_t fourcc, const BitmapInfoHeader* input = nullptr);

  SelectCodecDialog(QWidget* owner, const CompressorChoice& preset, uint32_t fields,
                    const QString& title, const BitmapInfoHeader* input);

  // The settings on the form (no compressor opened).
  CompressorChoice Result() const;

 private:
  // The fields, the compressors that start listed; their rows (those of `fields` shown) and
  // buttons; the preset's values in them.
  void MakeFields(const BitmapInfoHeader* input);
  void LayOut(uint32_t fields);
  void ApplyPreset(const CompressorChoice& preset);
  void CodecChanged();

  QComboBox* compressor_ = nullptr;
  QLabel* quality_label_ = nullptr;
  QSlider* quality_ = nullptr;
  QCheckBox* key_frame_check_ = nullptr;
  QSpinBox* key_frame_ = nullptr;
  QCheckBox* data_rate_check_ = nullptr;
  QSpinBox* data_rate_ = nullptr;
  std::vector<uint32_t> quality_flags_;  // per list entry: kVidcf flags
};

}  // namespace video
