#include "media/codec/codec_ctrl.h"

#include <cstring>

#include "com/event_table.h"
#include "frame/frame_rules.h"
#include "frame/video_library.h"
#include "media/codec/codec_manager.h"

namespace video {
namespace {

constexpr int32_t kFormatNotSupported = 1201;
constexpr int32_t kUnableToOpen = 1202;
constexpr int32_t kCompressError = 1203;
constexpr int32_t kDecompressError = 1204;
constexpr int32_t kInvalidParameter = 1205;

[[noreturn]] void Fail(int32_t number) {
  switch (number) {
    case kFormatNotSupported:
      throw com::ControlError(number, "Format Not Supported");
    case kCompressError:
      throw com::ControlError(number, "Compress-Error");
    case kDecompressError:
      throw com::ControlError(number, "Decompress-Error");
    default:
      throw com::ControlError(kInvalidParameter, "Invalid Parameter");
  }
}
[[noreturn]] void FailToOpen(const std::string& code) {
  throw com::ControlError(kUnableToOpen, "Unable to Open the following Codec: " + code);
}

const BitmapInfoHeader* Header(std::intptr_t address) {
  return reinterpret_cast<const BitmapInfoHeader*>(address);
}

}  // namespace

const com::MemberTable<CCodecCtrl>& CCodecCtrl::Members() {
  using M = com::Members<CCodecCtrl>;
  static const com::MemberTable<CCodecCtrl> table(
      "_DCodec", _DCodec::kIid, DispatchHelp("Codec"),
      {M::Prop<&_DCodec::Quality, &_DCodec::SetQuality>(1, "Quality", com::kNonBrowsable)
           .NotSaved<&Props::quality>(),
       M::Get<&_DCodec::FrameNr>(2, "FrameNr", com::kReadOnly | com::kNonBrowsable)
           .NotSaved<&Props::frame_nr>(),
       M::Get<&_DCodec::LastError>(3, "LastError", com::kReadOnly | com::kHidden),
       M::Get<&_DCodec::MaxSize>(4, "MaxSize", com::kReadOnly | com::kNonBrowsable)
           .NotSaved<&Props::max_size>(),
       M::Prop<&_DCodec::Codec, &_DCodec::SetCodec>(5, "Codec", com::kNonBrowsable),
       M::Prop<&_DCodec::KeyFrame, &_DCodec::SetKeyFrame>(6, "KeyFrame", com::kNonBrowsable)
           .NotSaved<&Props::key_frame>(),
       M::Method<&_DCodec::EncodeFrame>(7, "EncodeFrame", {"bmph", "data", "size"}),
       M::Method<&_DCodec::DecodeFrame>(8, "DecodeFrame", {"bmph", "data", "size"}),
       M::Method<&_DCodec::SelectCodec>(9, "SelectCodec"),
       M::Method<&_DCodec::NoCodec>(10, "NoCodec"),
       M::Method<&_DCodec::AboutBox>(com::kDispIdAboutBox, "AboutBox")});
  return table;
}

const com::EventTable<_DCodecEvents>& CCodecCtrl::EventsTable() {
  using E = com::Events<_DCodecEvents>;
  static const com::EventTable<_DCodecEvents> table(
      "_DCodecEvents", _DCodecEvents::kIid, EventsHelp("Codec"),
      {E::Event<&_DCodecEvents::OnFrame>(1, "OnFrame", {"bmph", "data", "size"}),
       E::Event<&_DCodecEvents::Resize>(2, "Resize", {"x", "y"})});
  return table;
}

CCodecCtrl::CCodecCtrl() {
  ResetDefaults();
}

CCodecCtrl::~CCodecCtrl() {
  EndRun();
  handle_.reset();
  SelectCodecDialog::Free(&choice_);
}

void CCodecCtrl::ResetDefaults() {
  EndRun();
  handle_.reset();
  handle_decompresses_ = false;
  output_format_.clear();
  output_buffer_.Reset();
  prev_data_.clear();
  prev_data_.shrink_to_fit();
  cache_ = {};
  props_ = {};
}

void CCodecCtrl::EndRun() {
  if (handle_ && mode_ == Mode::kCompressing) handle_->CompressEnd();
  if (handle_ && mode_ == Mode::kDecompressing) handle_->DecompressEnd();
  mode_ = Mode::kNone;
}

void CCodecCtrl::ReleaseCodec() {
  EndRun();
  handle_.reset();
  handle_decompresses_ = false;
  // The record never keeps a compressor the control took over, so each closes once.
  SelectCodecDialog::Free(&choice_);
  output_format_.clear();
  output_buffer_.Reset();
  prev_data_.assign(kPrevFrameCapacity, 0);
  cache_ = {};
  props_.frame_nr = 0;
  format_changed_ = false;
  props_.key_frame = 1;
}

void CCodecCtrl::NoCodec() {
  codec_.clear();
  ReleaseCodec();
}

void CCodecCtrl::SetCodec(const std::string& value) {
  codec_ = value;
  if (codec_.empty()) {
    NoCodec();
    return;
  }
  if (codec_.size() != 4) {
    codec_.clear();
    Fail(kInvalidParameter);
  }
  const uint32_t code = MakeFourCC(codec_[0], codec_[1], codec_[2], codec_[3]);
  auto compressor = CodecManager::Instance().Open(code, CodecMode::kCompress);
  if (!compressor) {
    const std::string text = codec_;
    NoCodec();
    FailToOpen(text);
  }
  ReleaseCodec();
  handle_ = std::move(compressor);
  info_ = handle_->Info();
  format_changed_ = true;
  SetModified();
}

void CCodecCtrl::SetKeyFrame(int16_t value) {
  props_.key_frame = value < 1 ? int16_t(1) : value;
  props_.frame_nr = 0;
  SetModified();
}

bool CCodecCtrl::NeedsPreviousFrame() const {
  return (info_.flags & kVidcfTemporal) && !(info_.flags & kVidcfFastTemporalC);
}

void CCodecCtrl::SetUpCompression(const BitmapInfoHeader* bmph) {
  EndRun();
  // Until this set-up succeeds the run is over and the output format may be half replaced,
  // so the next frame sets up again whatever its format.
  format_changed_ = true;
  if (handle_->CompressQuery(bmph, nullptr) != kIcErrOk) Fail(kFormatNotSupported);
  const int32_t format_size = handle_->CompressGetFormatSize(bmph);
  if (format_size < int32_t(sizeof(BitmapInfoHeader))) Fail(kFormatNotSupported);
  output_format_.assign(size_t(format_size), 0);
  if (handle_->CompressGetFormat(bmph, output_format()) != kIcErrOk) Fail(kFormatNotSupported);
  // A compressor that cannot name a frame size cannot take the format either.
  const int32_t max_size = handle_->CompressGetSize(bmph, output_format());
  if (max_size <= 0) Fail(kFormatNotSupported);
  props_.max_size = max_size;
  if (!output_buffer_.Assign(size_t(props_.max_size))) Fail(kFormatNotSupported);
  cache_ = CacheOf(*bmph);
  format_changed_ = false;
  props_.frame_nr = 0;
}

void CCodecCtrl::EncodeFrame(std::intptr_t bmph_address, std::intptr_t data, int32_t size) {
  const BitmapInfoHeader* bmph = Header(bmph_address);
  // A frame without a header has no format at all.
  if (!bmph) Fail(kFormatNotSupported);
  if (!handle_) {
    EndRun();
    props_.max_size = int32_t(FrameDataSize(*bmph));
    Raise<&_DCodecEvents::OnFrame>(bmph_address, data, size);
    return;
  }
  BeginCompression(bmph);
  CompressCall call = CompressCallFor(bmph, data);
  uint32_t reported_flags = 0;  // the compressor's own key-frame report is not used
  call.out_flags = &reported_flags;
  last_error_ = handle_->Compress(call);
  if (last_error_ != kIcErrOk) {
    prev_header_.clear();
    Fail(kCompressError);
  }
  Raise<&_DCodecEvents::OnFrame>(reinterpret_cast<std::intptr_t>(output_format_.data()),
                                 reinterpret_cast<std::intptr_t>(output_buffer_.data()),
                                 int32_t(FrameDataSize(*output_format())));
  KeepAsPrevious(bmph, data, size);
}

void CCodecCtrl::BeginCompression(const BitmapInfoHeader* bmph) {
  try {
    if (cache_ == CacheOf(*bmph) && !format_changed_) {
      props_.frame_nr = int16_t((props_.frame_nr + 1) % props_.key_frame);
    } else {
      SetUpCompression(bmph);
    }
    if (prev_data_.empty()) props_.frame_nr = 0;
    if (mode_ == Mode::kNone) {
      last_error_ = handle_->CompressBegin(bmph, output_format());
      if (last_error_ != kIcErrOk) Fail(kCompressError);
      mode_ = Mode::kCompressing;
    }
  } catch (...) {
    // A frame that failed is no reference for the next one.
    prev_header_.clear();
    throw;
  }
}

CompressCall CCodecCtrl::CompressCallFor(const BitmapInfoHeader* bmph, std::intptr_t data) {
  const bool key_frame = props_.frame_nr == 0;
  const bool use_prev = props_.frame_nr != 0 && !prev_data_.empty() && !prev_header_.empty() &&
                        NeedsPreviousFrame() && props_.key_frame != 1;
  CompressCall call;
  call.flags = key_frame ? kIcCompressKeyFrame : 0;
  call.output = output_format();
  call.output_data = output_buffer_.data();
  call.output_capacity = uint32_t(output_buffer_.size());
  call.input = bmph;
  call.input_data = reinterpret_cast<const void*>(data);
  call.frame_num = props_.frame_nr;
  // No size target: the quality alone decides how large a frame becomes.
  call.frame_size = 0;
  call.quality = (info_.flags & kVidcfQuality) ? props_.quality : 0;
  if (use_prev) {
    call.prev = reinterpret_cast<const BitmapInfoHeader*>(prev_header_.data());
    call.prev_data = prev_data_.data();
  }
  return call;
}

void CCodecCtrl::KeepAsPrevious(const BitmapInfoHeader* bmph, std::intptr_t data, int32_t size) {
  if (NeedsPreviousFrame() && props_.key_frame > 1 && size >= 0) {
    if (prev_data_.size() < size_t(size)) prev_data_.assign(size_t(size), 0);  // only grows
    std::memcpy(prev_data_.data(), reinterpret_cast<const void*>(data), size_t(size));
    const auto* begin = reinterpret_cast<const uint8_t*>(bmph);
    prev_header_.assign(begin, begin + BitmapHeaderSize(*bmph));
  } else {
    prev_header_.clear();
  }
}

CCodecCtrl::Decompression CCodecCtrl::SetUpDecompression(const BitmapInfoHeader* bmph) {
  // The same limits as for any frame from outside, before anything is allocated for it.
  if (!AcceptableFormat(*bmph)) Fail(kFormatNotSupported);
  Decompression next;
  next.handle = CodecManager::Instance().LocateDecompressor(bmph);
  if (!next.handle) FailToOpen(FourCCText(bmph->biCompression));
  last_error_ = next.handle->DecompressQuery(bmph, nullptr);
  if (last_error_ != kIcErrOk) Fail(kDecompressError);
  const int32_t format_size = next.handle->DecompressGetFormatSize(bmph);
  if (format_size < int32_t(sizeof(BitmapInfoHeader))) Fail(kFormatNotSupported);
  next.format.assign(size_t(format_size), 0);
  auto* format = reinterpret_cast<BitmapInfoHeader*>(next.format.data());
  if (next.handle->DecompressGetFormat(bmph, format) != kIcErrOk ||
      !next.buffer.Assign(size_t(FrameDataSize(*format))))
    Fail(kFormatNotSupported);
  last_error_ = next.handle->DecompressBegin(bmph, format);
  if (last_error_ != kIcErrOk) Fail(kDecompressError);
  next.begun = true;
  return next;
}

void CCodecCtrl::SwitchDecompression(const BitmapInfoHeader* bmph, std::intptr_t data,
                                     int32_t size) {
  if (handle_ && !handle_decompresses_) {
    // A compressor chosen for encoding is closed at once; a decompressor goes on with its
    // stream until the new format has shown that it decodes.
    EndRun();
    handle_.reset();
    output_format_.clear();
    output_buffer_.Reset();
  }
  Decompression next = SetUpDecompression(bmph);
  Decompress(*next.handle, bmph, data, size,
             reinterpret_cast<const BitmapInfoHeader*>(next.format.data()), next.buffer);
  EndRun();
  handle_ = std::move(next.handle);
  next.begun = false;
  handle_decompresses_ = true;
  mode_ = Mode::kDecompressing;
  info_ = handle_->Info();
  codec_ = FourCCText(bmph->biCompression);
  output_format_ = std::move(next.format);
  output_buffer_ = std::move(next.buffer);
  props_.max_size = int32_t(FrameDataSize(*output_format()));
}

void CCodecCtrl::Decompress(CodecInstance& handle, const BitmapInfoHeader* bmph, std::intptr_t data,
                            int32_t size, const BitmapInfoHeader* output, ZeroedBuffer& buffer) {
  // The decompressor reads biSizeImage bytes; a header that claims more than the caller has
  // is cut to what is there, so no byte past the frame is read (a negative size vouches for
  // none).
  const BitmapInfoHeader* input = bmph;
  std::vector<uint8_t> clamped;
  const uint32_t available = size > 0 ? uint32_t(size) : 0;
  if (bmph->biSizeImage > available) {
    const auto* begin = reinterpret_cast<const uint8_t*>(bmph);
    clamped.assign(begin, begin + BitmapHeaderSize(*bmph));
    reinterpret_cast<BitmapInfoHeader*>(clamped.data())->biSizeImage = available;
    input = reinterpret_cast<const BitmapInfoHeader*>(clamped.data());
  }
  DecompressCall call;
  call.input = input;
  call.input_data = reinterpret_cast<const void*>(data);
  call.output = output;
  call.output_data = buffer.data();
  call.output_capacity = uint32_t(buffer.size());
  last_error_ = handle.Decompress(call);
  if (last_error_ != kIcErrOk) Fail(kDecompressError);
}

void CCodecCtrl::DecodeFrame(std::intptr_t bmph_address, std::intptr_t data, int32_t size) {
  const BitmapInfoHeader* bmph = Header(bmph_address);
  if (!bmph) Fail(kFormatNotSupported);
  if (bmph->biWidth != cache_.width || bmph->biHeight != cache_.height ||
      bmph->biWidth != announced_width_ || bmph->biHeight != announced_height_) {
    announced_width_ = bmph->biWidth;
    announced_height_ = bmph->biHeight;
    Raise<&_DCodecEvents::Resize>(bmph->biWidth, bmph->biHeight);
  }
  if (bmph->biCompression == kBiRgb) {
    EndRun();
    props_.max_size = int32_t(FrameDataSize(*bmph));
    Raise<&_DCodecEvents::OnFrame>(bmph_address, data, size);
    codec_.clear();
  } else {
    if (cache_ == CacheOf(*bmph) && handle_ && handle_decompresses_) {
      if (mode_ == Mode::kNone) {
        last_error_ = handle_->DecompressBegin(bmph, output_format());
        if (last_error_ != kIcErrOk) Fail(kDecompressError);
        mode_ = Mode::kDecompressing;
      }
      Decompress(*handle_, bmph, data, size, output_format(), output_buffer_);
    } else {
      SwitchDecompression(bmph, data, size);
    }
    Raise<&_DCodecEvents::OnFrame>(reinterpret_cast<std::intptr_t>(output_format_.data()),
                                   reinterpret_cast<std::intptr_t>(output_buffer_.data()),
                                   int32_t(FrameDataSize(*output_format())));
  }
  cache_ = CacheOf(*bmph);
}

void CCodecCtrl::SelectCodec() {
  CompressorChoice working = choice_.Settings();
  working.size = sizeof(CompressorChoice);
  if (working.valid()) {
    working.key_frame_every = props_.key_frame;
    char code[4] = {0, 0, 0, 0};
    std::memcpy(code, codec_.data(), std::min<size_t>(codec_.size(), 4));
    working.handler = MakeFourCC(code[0], code[1], code[2], code[3]);
    working.quality = props_.quality > 0 ? props_.quality : 0;
  }
  // The control has no window of its own, so the dialog has no owner.
  if (!SelectCodecDialog::Choose(nullptr, &working,
                                 SelectCodecDialog::kKeyFrame | SelectCodecDialog::kDataRate,
                                 QStringLiteral("Select Codec")))
    return;
  NoCodec();
  handle_ = std::move(working.codec);
  choice_ = std::move(working);
  props_.frame_nr = 0;
  format_changed_ = true;
  props_.key_frame = choice_.key_frame_every < 1
                         ? int16_t(1)
                         : int16_t(std::min<int32_t>(choice_.key_frame_every, 32767));
  codec_ = FourCCText(choice_.handler);
  info_ = handle_ ? handle_->Info() : CodecInfo{};
  props_.quality = (info_.flags & kVidcfQuality)
                       ? int16_t(std::min<int32_t>(choice_.quality, 10000))
                       : int16_t(-1);
}

VIDEO_CONTROL_CLASS(CCodecCtrl, kClsidCodec, "Codec", kProgIdCodec, kOrderCodec);

}  // namespace video
