// The Codec control against the real codecs, and against a small driver of the test's own
// that needs the previous frame.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QLabel>
#include <QSlider>
#include <QSpinBox>
#include <QTimer>
#include <cstring>
#include <tuple>

#include "com/control.h"
#include "com/control_base.h"
#include "dib_test_frames.h"
#include "frame/frame_rules.h"
#include "host/event_sink.h"
#include "media/codec/codec_ctrl.h"
#include "media/codec/codec_manager.h"
#include "media/codec/four_cc.h"
#include "media/codec/frame_compressor.h"
#include "media/codec/select_codec_dialog.h"
#include "video/codec.h"

namespace {

using video::BitmapInfoHeader;
using video::MakeFourCC;

// Drives the Codec control and the sequence compressor and checks the frames, events, property
// values and error statuses that come out. Behind them stand either the real codecs or a recording
// driver, which notes the arguments of every compress call so that numbering, key flags and
// previous-frame data can be compared. A frame goes from Encode or Decode into the control,
// through the codec if one is open, and out through the Sink, which copies it while the event
// runs. The recording driver has to be installed before its code is set, because the control opens
// the codec when the property is put. Failures are read through Invoke, which hands back the
// status and the error text.
constexpr uint32_t kRecCode = MakeFourCC('T', 'P', 'R', 'V');

// ---- a driver that needs the previous frame, and records what it is given ----

struct RecordedCall {
  // Number within the key-frame cycle, not a running count: with an interval of 3 the calls record
  // 0, 1, 2, 0, 1, 2.
  int32_t frame_num;
  bool key;
  bool has_prev;
  // A copy, because the caller's buffer need not keep its contents once the compress call has
  // returned. Empty when no previous frame was given.
  std::vector<uint8_t> prev_data;
  int32_t prev_width;
  int32_t frame_size;
  int32_t quality;
};

class RecordingDriver : public video::CodecDriver {
 public:
  // Temporal without kVidcfFastTemporalC is the combination that makes the control hand over the
  // previous frame. NoPreviousFrameWhenNotNeeded replaces these flags to show the cases where it
  // does not.
  uint32_t flags = video::kVidcfTemporal | video::kVidcfQuality;
  // Gates the reported info, Open for decompression and LocateDecompressor together, so a test can
  // turn an undecodable stream into a decodable one by flipping it between two frames.
  bool decodes = false;
  int fail_at = -1;  // index of the compress call that fails
  // Makes CompressBegin fail, which the control reports as 1203, whereas fail_format breaks the
  // earlier set-up step and is reported as 1201.
  bool fail_begin = false;
  bool fail_format = false;
  // Kept in the driver and not in the codec, so the record goes on growing when the control closes
  // one codec instance and opens another.
  std::vector<RecordedCall> calls;

  std::vector<video::CodecInfo> Codecs() override { return {Info()}; }
  video::CodecInfo Info() {
    video::CodecInfo info;
    info.fourcc = kRecCode;
    info.name = "Recorder";
    info.description = "Test recorder";
    info.flags = flags;
    info.can_compress = true;
    info.can_decompress = decodes;
    return info;
  }
  std::unique_ptr<video::CodecInstance> Open(uint32_t fourcc, video::CodecMode mode) override;
  std::unique_ptr<video::CodecInstance> LocateDecompressor(const BitmapInfoHeader* input) override {
    if (!decodes || !video::SameFourCC(input->biCompression, kRecCode)) return nullptr;
    return Open(kRecCode, video::CodecMode::kDecompress);
  }
};

class RecordingCodec : public video::CodecInstance {
 public:
  explicit RecordingCodec(RecordingDriver* driver) : driver_(driver) {}
  video::CodecInfo Info() override { return driver_->Info(); }
  int32_t CompressQuery(const BitmapInfoHeader* in, const BitmapInfoHeader*) override {
    return in->biBitCount == 24 ? 0 : video::kIcErrBadFormat;
  }
  int32_t CompressGetFormatSize(const BitmapInfoHeader*) override { return 40; }
  int32_t CompressGetFormat(const BitmapInfoHeader* in, BitmapInfoHeader* out) override {
    if (driver_->fail_format) return video::kIcErrInternal;
    out->biSize = 40;
    out->biWidth = in->biWidth;
    out->biHeight = in->biHeight;
    out->biBitCount = 24;
    out->biCompression = kRecCode;
    return 0;
  }
  int32_t CompressGetSize(const BitmapInfoHeader*, const BitmapInfoHeader*) override { return 16; }
  int32_t CompressBegin(const BitmapInfoHeader*, const BitmapInfoHeader*) override {
    return driver_->fail_begin ? video::kIcErrInternal : 0;
  }
  int32_t Compress(const video::CompressCall& c) override {
    RecordedCall r{c.frame_num,
                   (c.flags & video::kIcCompressKeyFrame) != 0,
                   c.prev_data != nullptr,
                   {},
                   0,
                   c.frame_size,
                   c.quality};
    if (c.prev_data) {
      r.prev_data.assign(static_cast<const uint8_t*>(c.prev_data),
                         static_cast<const uint8_t*>(c.prev_data) + video::FrameDataSize(*c.prev));
      r.prev_width = c.prev->biWidth;
    }
    const bool fail = int(driver_->calls.size()) == driver_->fail_at;
    driver_->calls.push_back(std::move(r));
    if (fail) return -100;
    // The compressed frame: the first input byte and the frame number.
    auto* out = static_cast<uint8_t*>(c.output_data);
    out[0] = static_cast<const uint8_t*>(c.input_data)[0];
    out[1] = uint8_t(c.frame_num);
    c.output->biSizeImage = 2;
    if (c.out_flags)
      *c.out_flags = (c.flags & video::kIcCompressKeyFrame) ? video::kAviIfKeyFrame : 0;
    return 0;
  }
  int32_t CompressEnd() override { return 0; }
  int32_t DecompressQuery(const BitmapInfoHeader*, const BitmapInfoHeader*) override { return 0; }
  int32_t DecompressGetFormatSize(const BitmapInfoHeader*) override { return 40; }
  int32_t DecompressGetFormat(const BitmapInfoHeader* in, BitmapInfoHeader* out) override {
    out->biWidth = in->biWidth;
    out->biHeight = in->biHeight;
    out->biBitCount = 24;
    out->biCompression = 0;
    return 0;
  }
  int32_t DecompressBegin(const BitmapInfoHeader*, const BitmapInfoHeader*) override { return 0; }
  int32_t Decompress(const video::DecompressCall& c) override {
    std::memset(c.output_data, static_cast<const uint8_t*>(c.input_data)[0],
                video::FrameDataSize(*c.output));
    return 0;
  }
  int32_t DecompressEnd() override { return 0; }

 private:
  RecordingDriver* driver_;
};

std::unique_ptr<video::CodecInstance> RecordingDriver::Open(uint32_t fourcc,
                                                            video::CodecMode mode) {
  if (!video::SameFourCC(fourcc, kRecCode)) return nullptr;
  if (mode == video::CodecMode::kDecompress && !decodes) return nullptr;
  return std::make_unique<RecordingCodec>(this);
}

// Installs a recording driver for the lifetime of one test.
struct InstalledDriver {
  // Shared with the manager, while the test keeps its own reference to change switches and read
  // the record.
  std::shared_ptr<RecordingDriver> driver = std::make_shared<RecordingDriver>();
  InstalledDriver() { video::CodecManager::Instance().Install(driver); }
  // Without the removal the recorder would still be registered when later tests in the same
  // process use the manager.
  ~InstalledDriver() { video::CodecManager::Instance().Remove(driver.get()); }
  RecordingDriver* operator->() { return driver.get(); }
};

// ---- the control and what it raises ----

struct Frame {
  std::vector<uint8_t> header;
  std::vector<uint8_t> data;
  std::intptr_t bmph, data_address;
  int32_t size;
  int16_t frame_nr;
  const BitmapInfoHeader* h() const {
    return reinterpret_cast<const BitmapInfoHeader*>(header.data());
  }
};

class Sink : public host::EventSink<video::_DCodecEvents> {
 public:
  explicit Sink(video::_DCodec* codec) : codec_(codec) {}
  // Copies everything before returning, because the control reuses its output block for later
  // frames. The data length comes from the event's size argument and not from the header.
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    const auto* h = reinterpret_cast<const BitmapInfoHeader*>(bmph);
    Frame f;
    const auto* hb = reinterpret_cast<const uint8_t*>(bmph);
    f.header.assign(hb, hb + video::BitmapHeaderSize(*h));
    const auto* db = reinterpret_cast<const uint8_t*>(data);
    f.data.assign(db, db + size);
    f.bmph = bmph;
    f.data_address = data;
    f.size = size;
    // Read inside the event, so it is the number of the frame being raised; after several Encode
    // calls only the last number could still be asked for.
    f.frame_nr = codec_->FrameNr();
    frames.push_back(std::move(f));
  }
  void Resize(int32_t x, int32_t y) override {
    resizes.emplace_back(x, y);
    order.push_back(int(frames.size()));
  }
  std::vector<Frame> frames;
  std::vector<std::pair<int32_t, int32_t>> resizes;
  std::vector<int> order;  // frames raised before each Resize

 private:
  video::_DCodec* codec_;
};

class CodecCtrlTest : public ::testing::Test {
 protected:
  // Builds the control as a host would: create it, fetch the dispatch interface, let InitNew set
  // the starting values, then connect the sink. Every test therefore starts from the values that
  // ResetValues lists.
  void SetUp() override {
    unknown_ = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CCodecCtrl>());
    codec_ = unknown_.As<video::_DCodec>();
    unknown_.As<com::IControl>()->InitNew();
    sink_ = std::make_unique<Sink>(codec_.get());
    connection_ = host::Connect(codec_, sink_.get());
  }
  // Breaks the connection while the control and the sink both still exist.
  void TearDown() override { connection_.Disconnect(); }

  void Encode(const kit_test::TestDib& dib) {
    codec_->EncodeFrame(dib.bmph_address(), dib.data_address(), dib.size());
  }
  void Decode(const kit_test::TestDib& dib) {
    codec_->DecodeFrame(dib.bmph_address(), dib.data_address(), dib.size());
  }

  // A property put through the dispatch interface: the status and the error text.
  std::pair<com::HResult, std::string> PutCodec(const std::string& text) {
    com::ErrorInfo error;
    const com::Variant arg(text);
    const com::HResult hr =
        codec_->Invoke(codec_->GetIDsOfNames("Codec"), com::InvokeKind::kPropertyPut,
                       std::span(&arg, 1), nullptr, &error);
    return {hr, error.description};
  }

  com::Ptr<com::IUnknown> unknown_;
  com::Ptr<video::_DCodec> codec_;
  std::unique_ptr<Sink> sink_;
  host::EventConnection connection_;
};

kit_test::TestDib Dib(int w, int h, int frame = 0, int bits = 24) {
  return kit_test::MakeDib(w, h, bits, false, kit_test::MovingPattern(frame));
}

// NAL unit types of an H.264 Annex B stream.
std::vector<int> NalTypes(const std::vector<uint8_t>& s) {
  std::vector<int> types;
  // Searches for the three-byte start code 00 00 01, which is also the tail of the four-byte form,
  // so both are found once. Writing the bound as i + 3 < size keeps the header byte in range and
  // avoids an unsigned underflow on streams shorter than three bytes. The type is the low five
  // bits: 0x65 gives 5.
  for (size_t i = 0; i + 3 < s.size(); ++i)
    if (s[i] == 0 && s[i + 1] == 0 && s[i + 2] == 1) types.push_back(s[i + 3] & 0x1F);
  return types;
}
// Type 5 is a slice of an IDR picture, the point from which a decoder can start without earlier
// frames.
bool IsIdr(const Frame& f) {
  auto t = NalTypes(f.data);
  return std::find(t.begin(), t.end(), 5) != t.end();
}
// Types 7 and 8 are the sequence and picture parameter sets, and a decoder needs both before it
// can read a slice.
bool HasParameterSets(const Frame& f) {
  auto t = NalTypes(f.data);
  return std::find(t.begin(), t.end(), 7) != t.end() && std::find(t.begin(), t.end(), 8) != t.end();
}

TEST_F(CodecCtrlTest, ResetValues) {
  EXPECT_EQ(codec_->Quality(), 7500);
  EXPECT_EQ(codec_->FrameNr(), 0);
  EXPECT_EQ(codec_->LastError(), 0);
  EXPECT_EQ(codec_->MaxSize(), 0);
  EXPECT_EQ(codec_->Codec(), "");
  // An interval of 1 makes every frame a key frame.
  EXPECT_EQ(codec_->KeyFrame(), 1);
}

TEST_F(CodecCtrlTest, WithoutCodecFramesPassThrough) {
  const auto dib = Dib(175, 10);
  Encode(dib);
  ASSERT_EQ(sink_->frames.size(), 1u);
  EXPECT_EQ(sink_->frames[0].bmph, dib.bmph_address());
  EXPECT_EQ(sink_->frames[0].data_address, dib.data_address());
  EXPECT_EQ(sink_->frames[0].size, dib.size());
  // Rows are padded to four bytes: 175 * 3 = 525 becomes 528, and ten rows give 5280.
  EXPECT_EQ(codec_->MaxSize(), 5280);
}

// With an interval of 5 the eleven frames are numbered 0 to 4, 0 to 4 and 0 again, so frames 0, 5
// and 10 must be the IDR frames.
TEST_F(CodecCtrlTest, KeyFrameCycleOnTheCodecOutput) {
  codec_->SetCodec("H264");
  codec_->SetKeyFrame(5);
  for (int f = 0; f < 11; ++f) Encode(Dib(64, 48, f));
  ASSERT_EQ(sink_->frames.size(), 11u);
  for (int f = 0; f < 11; ++f) {
    const Frame& out = sink_->frames[f];
    EXPECT_EQ(out.frame_nr, f % 5) << f;
    EXPECT_EQ(out.h()->biCompression, MakeFourCC('H', '2', '6', '4'));
    EXPECT_EQ(uint32_t(out.size), out.h()->biSizeImage);
    // Only the first frame of each cycle is an IDR frame, and it carries the parameter sets.
    EXPECT_EQ(IsIdr(out), f % 5 == 0) << f;
    EXPECT_EQ(HasParameterSets(out), f % 5 == 0) << f;
  }
  EXPECT_GT(codec_->MaxSize(), 0);
  EXPECT_EQ(codec_->LastError(), 0);
}

// The fourth frame would have been number 3 of its cycle. The new size forces a fresh set-up, so
// it gets number 0 and is an IDR frame, and the frame after it goes on at 1.
TEST_F(CodecCtrlTest, SizeChangeRestartsTheCycle) {
  codec_->SetCodec("H264");
  codec_->SetKeyFrame(5);
  for (int f = 0; f < 3; ++f) Encode(Dib(64, 48, f));
  EXPECT_EQ(codec_->FrameNr(), 2);
  Encode(Dib(32, 24, 3));
  Encode(Dib(32, 24, 4));
  ASSERT_EQ(sink_->frames.size(), 5u);
  EXPECT_EQ(sink_->frames[3].frame_nr, 0);
  EXPECT_TRUE(IsIdr(sink_->frames[3]));
  EXPECT_EQ(sink_->frames[3].h()->biWidth, 32);
  EXPECT_EQ(sink_->frames[4].frame_nr, 1);
  EXPECT_FALSE(IsIdr(sink_->frames[4]));
}

TEST_F(CodecCtrlTest, CodecTextMustHaveFourCharacters) {
  codec_->SetCodec("MJPG");
  auto [hr, text] = PutCodec("abc");
  EXPECT_EQ(hr, com::ControlStatus(1205));
  EXPECT_EQ(text, "Invalid Parameter");
  // The property text and the open compressor are separate state: a text of the wrong length
  // clears the first and leaves the second alone.
  EXPECT_EQ(codec_->Codec(), "");
  // The compressor already open stays in use.
  Encode(Dib(64, 48));
  ASSERT_EQ(sink_->frames.size(), 1u);
  EXPECT_EQ(sink_->frames[0].h()->biCompression, MakeFourCC('M', 'J', 'P', 'G'));
}

// A code of the right length that no driver knows goes further than a malformed one: it also
// closes the MJPG compressor, so the next frame leaves at the address it came in with.
TEST_F(CodecCtrlTest, UnknownCodeIsNotOpened) {
  codec_->SetCodec("MJPG");
  auto [hr, text] = PutCodec("QQQQ");
  EXPECT_EQ(hr, com::ControlStatus(1202));
  EXPECT_EQ(text, "Unable to Open the following Codec: QQQQ");
  EXPECT_EQ(codec_->Codec(), "");
  const auto dib = Dib(64, 48);
  Encode(dib);
  ASSERT_EQ(sink_->frames.size(), 1u);
  EXPECT_EQ(sink_->frames[0].bmph, dib.bmph_address());  // no codec: passed through
}

TEST_F(CodecCtrlTest, CodesCompareWithoutCase) {
  codec_->SetCodec("mjpg");
  EXPECT_EQ(codec_->Codec(), "mjpg");
  Encode(Dib(64, 48));
  ASSERT_EQ(sink_->frames.size(), 1u);
  EXPECT_NE(sink_->frames[0].bmph, 0);
  EXPECT_TRUE(
      video::SameFourCC(sink_->frames[0].h()->biCompression, MakeFourCC('M', 'J', 'P', 'G')));
}

// Putting Codec sets the interval back to 1, so SetKeyFrame has to follow SetCodec; in the other
// order its value is lost.
TEST_F(CodecCtrlTest, SettingCodecResetsKeyFrame) {
  codec_->SetKeyFrame(10);
  codec_->SetCodec("MJPG");
  EXPECT_EQ(codec_->KeyFrame(), 1);
}

// Zero and negative values are clamped to 1, down to the lowest 16-bit number.
TEST_F(CodecCtrlTest, KeyFrameBelowOneIsOne) {
  for (int16_t v : {int16_t(0), int16_t(-1), int16_t(-32768)}) {
    codec_->SetKeyFrame(v);
    EXPECT_EQ(codec_->KeyFrame(), 1) << v;
  }
  codec_->SetKeyFrame(7);
  EXPECT_EQ(codec_->KeyFrame(), 7);
}

TEST_F(CodecCtrlTest, DecodePassesUncompressedFramesAndResizesOncePerSize) {
  codec_->SetCodec("MJPG");
  const auto a = Dib(64, 48), b = Dib(64, 48, 1), c = Dib(32, 24);
  Decode(a);
  // An uncompressed frame needs no codec, so decoding one drops the MJPG that was set for
  // encoding.
  EXPECT_EQ(codec_->Codec(), "");
  Decode(b);
  Decode(c);
  ASSERT_EQ(sink_->frames.size(), 3u);
  EXPECT_EQ(sink_->frames[0].bmph, a.bmph_address());
  EXPECT_EQ(sink_->frames[0].data_address, a.data_address());
  EXPECT_EQ(sink_->frames[0].size, a.size());
  // MaxSize follows the latest format and is no running maximum: 32 * 3 * 24 = 2304 bytes for the
  // last frame, although the earlier ones had 9216.
  EXPECT_EQ(codec_->MaxSize(), int32_t(video::FrameDataSize(*c.bmph())));
  ASSERT_EQ(sink_->resizes.size(), 2u);
  EXPECT_EQ(sink_->resizes[0], std::make_pair(64, 48));
  EXPECT_EQ(sink_->resizes[1], std::make_pair(32, 24));
  EXPECT_EQ(sink_->order, (std::vector<int>{0, 2}));  // each Resize before its frame
}

TEST_F(CodecCtrlTest, UndecodableStreamRaises1202AndTriesAgain) {
  InstalledDriver driver;  // decodes nothing yet
  auto dib = Dib(16, 8);
  auto* h = reinterpret_cast<BitmapInfoHeader*>(dib.header.data());
  h->biCompression = kRecCode;
  h->biSizeImage = 2;
  com::ErrorInfo error;
  const com::Variant args[] = {com::Variant(int64_t(dib.bmph_address())),
                               com::Variant(int64_t(dib.data_address())), com::Variant(int32_t(2))};
  const auto id = codec_->GetIDsOfNames("DecodeFrame");
  EXPECT_EQ(codec_->Invoke(id, com::InvokeKind::kMethod, args, nullptr, &error),
            com::ControlStatus(1202));
  EXPECT_EQ(error.description, "Unable to Open the following Codec: TPRV");
  EXPECT_TRUE(sink_->frames.empty());
  // The next frame of the same format looks for a decompressor again, and now finds one.
  driver->decodes = true;
  dib.data[0] = 77;
  EXPECT_EQ(codec_->Invoke(id, com::InvokeKind::kMethod, args, nullptr, &error), com::kOk);
  ASSERT_EQ(sink_->frames.size(), 1u);
  EXPECT_EQ(sink_->frames[0].data[0], 77);
  EXPECT_EQ(codec_->Codec(), "TPRV");
  EXPECT_EQ(codec_->MaxSize(), 16 * 3 * 8);
  // The failed attempt left the format cache as it was, so the retry raised Resize again.
  EXPECT_EQ(sink_->resizes.size(), 2u);
}

// The previous-frame path for a temporal driver that does not keep its own references.
TEST_F(CodecCtrlTest, PreviousFrameGoesToTemporalDrivers) {
  InstalledDriver driver;
  codec_->SetCodec("TPRV");
  codec_->SetKeyFrame(3);
  codec_->SetQuality(4200);
  // All inputs are kept until the end, because each recorded previous frame is compared with the
  // input before it.
  std::vector<kit_test::TestDib> frames;
  for (int f = 0; f < 6; ++f) frames.push_back(Dib(16, 8, f * 7));
  for (const auto& f : frames) Encode(f);
  ASSERT_EQ(driver->calls.size(), 6u);
  for (int f = 0; f < 6; ++f) {
    const RecordedCall& c = driver->calls[f];
    EXPECT_EQ(c.frame_num, f % 3) << f;
    EXPECT_EQ(c.key, f % 3 == 0) << f;
    EXPECT_EQ(c.frame_size, 0) << f;
    EXPECT_EQ(c.quality, 4200) << f;
    // Key frames get no previous frame even when one exists: call 3 starts a new cycle and has
    // none, although frame 2 came just before.
    EXPECT_EQ(c.has_prev, f % 3 != 0) << f;
    if (c.has_prev) {
      // The previous frame is the uncompressed input of the call before, byte for byte, not a
      // decoded copy of the compressed output.
      EXPECT_EQ(c.prev_data, frames[f - 1].data) << f;
      EXPECT_EQ(c.prev_width, 16) << f;
    }
  }
}

// The sequence compressor that capture to file uses follows the same rules.
TEST(FrameCompressor, KeyFramesAndPreviousFrames) {
  InstalledDriver driver;
  // The arguments are the code, the quality and the key-frame interval, as the recorded calls
  // below confirm.
  auto compressor = video::FrameCompressor::Open(kRecCode, 4200, 3);
  ASSERT_TRUE(compressor);
  std::vector<kit_test::TestDib> frames;
  for (int f = 0; f < 5; ++f) frames.push_back(Dib(16, 8, f * 5));
  for (int f = 0; f < 5; ++f) {
    ASSERT_EQ(compressor->Compress(frames[f].bmph(), frames[f].data.data()), 0);
    EXPECT_EQ(compressor->key_frame(), f % 3 == 0) << f;
    EXPECT_EQ(compressor->size(), 2u);
    EXPECT_EQ(compressor->data()[0], frames[f].data[0]);
    EXPECT_EQ(compressor->format()->biCompression, kRecCode);
  }
  ASSERT_EQ(driver->calls.size(), 5u);
  for (int f = 0; f < 5; ++f) {
    EXPECT_EQ(driver->calls[f].frame_num, f % 3);
    EXPECT_EQ(driver->calls[f].quality, 4200);
    EXPECT_EQ(driver->calls[f].has_prev, f % 3 != 0) << f;
    if (driver->calls[f].has_prev) {
      EXPECT_EQ(driver->calls[f].prev_data, frames[f - 1].data) << f;
    }
  }
  // A new frame size sets up again and starts with a key frame.
  const auto other = Dib(32, 8);
  // As the sixth frame of an unchanged stream this would be number 2 of its cycle, so only the new
  // size can make it a key frame.
  ASSERT_EQ(compressor->Compress(other.bmph(), other.data.data()), 0);
  EXPECT_TRUE(compressor->key_frame());
  EXPECT_EQ(compressor->format()->biWidth, 32);
  EXPECT_FALSE(video::FrameCompressor::Open(MakeFourCC('Q', 'Q', 'Q', 'Q'), 0, 1));
}

TEST_F(CodecCtrlTest, NoPreviousFrameWhenNotNeeded) {
  struct Case {
    uint32_t flags;
    int16_t key_frame;
  };
  for (Case k : {Case{video::kVidcfTemporal | video::kVidcfFastTemporalC, 3},
                 Case{video::kVidcfTemporal, 1}, Case{0, 3}}) {
    InstalledDriver driver;
    driver->flags = k.flags;
    codec_->SetCodec("TPRV");
    codec_->SetKeyFrame(k.key_frame);
    for (int f = 0; f < 4; ++f) Encode(Dib(16, 8, f));
    ASSERT_EQ(driver->calls.size(), 4u);
    for (const auto& c : driver->calls) {
      EXPECT_FALSE(c.has_prev) << k.flags << " " << k.key_frame;
      EXPECT_EQ(c.quality, 0);  // no quality support: 0
    }
    codec_->NoCodec();
  }
}

TEST_F(CodecCtrlTest, FailedCompressKeepsNoPreviousFrame) {
  InstalledDriver driver;
  driver->fail_at = 1;
  codec_->SetCodec("TPRV");
  codec_->SetKeyFrame(4);
  Encode(Dib(16, 8, 0));
  com::ErrorInfo error;
  const auto dib = Dib(16, 8, 1);
  const com::Variant args[] = {com::Variant(int64_t(dib.bmph_address())),
                               com::Variant(int64_t(dib.data_address())), com::Variant(dib.size())};
  EXPECT_EQ(codec_->Invoke(codec_->GetIDsOfNames("EncodeFrame"), com::InvokeKind::kMethod, args,
                           nullptr, &error),
            com::ControlStatus(1203));
  EXPECT_EQ(error.description, "Compress-Error");
  EXPECT_EQ(codec_->LastError(), -100);
  EXPECT_EQ(sink_->frames.size(), 1u);
  Encode(Dib(16, 8, 2));
  ASSERT_EQ(driver->calls.size(), 3u);
  EXPECT_EQ(driver->calls[2].frame_num, 2);
  EXPECT_FALSE(driver->calls[2].has_prev);
  EXPECT_EQ(codec_->LastError(), 0);
}

// A failed set-up or compress-begin drops the stored previous frame as well, and after a
// failed set-up the next frame sets up again, even one of the format that worked before.
TEST_F(CodecCtrlTest, FailedSetUpOrBeginKeepsNoPreviousFrame) {
  InstalledDriver driver;
  codec_->SetCodec("TPRV");
  codec_->SetKeyFrame(4);
  const auto id = codec_->GetIDsOfNames("EncodeFrame");
  auto encode = [&](const kit_test::TestDib& dib) {
    const com::Variant args[] = {com::Variant(int64_t(dib.bmph_address())),
                                 com::Variant(int64_t(dib.data_address())),
                                 com::Variant(dib.size())};
    return codec_->Invoke(id, com::InvokeKind::kMethod, args, nullptr, nullptr);
  };
  // The compressor refuses a 32-bit frame while it sets up.
  ASSERT_EQ(encode(Dib(16, 8, 0)), com::kOk);
  ASSERT_EQ(encode(Dib(16, 8, 1)), com::kOk);
  EXPECT_EQ(encode(Dib(16, 8, 2, 32)), com::ControlStatus(1201));
  ASSERT_EQ(encode(Dib(16, 8, 3)), com::kOk);
  ASSERT_EQ(driver->calls.size(), 3u);
  EXPECT_EQ(driver->calls[1].has_prev, true);
  EXPECT_EQ(driver->calls[2].frame_num, 0);
  EXPECT_TRUE(driver->calls[2].key);
  EXPECT_FALSE(driver->calls[2].has_prev);
  // The begin of a new size fails; the next frame of that size goes on at 1.
  ASSERT_EQ(encode(Dib(16, 8, 4)), com::kOk);
  driver->fail_begin = true;
  EXPECT_EQ(encode(Dib(32, 8, 5)), com::ControlStatus(1203));
  EXPECT_EQ(codec_->LastError(), video::kIcErrInternal);
  driver->fail_begin = false;
  ASSERT_EQ(encode(Dib(32, 8, 6)), com::kOk);
  ASSERT_EQ(driver->calls.size(), 5u);
  EXPECT_EQ(driver->calls[4].frame_num, 1);
  EXPECT_FALSE(driver->calls[4].has_prev);
  EXPECT_EQ(sink_->frames.size(), 5u);
}

// A set-up that fails after the output format block was replaced leaves nothing of it behind:
// the next frame, of the format that worked before, is compressed into its own format.
TEST_F(CodecCtrlTest, FailedSetUpLeavesNoHalfMadeFormat) {
  InstalledDriver driver;
  codec_->SetCodec("TPRV");
  codec_->SetKeyFrame(4);
  Encode(Dib(16, 8, 0));
  Encode(Dib(16, 8, 1));
  driver->fail_format = true;
  const auto wide = Dib(48, 8, 2);
  const com::Variant args[] = {com::Variant(int64_t(wide.bmph_address())),
                               com::Variant(int64_t(wide.data_address())),
                               com::Variant(wide.size())};
  com::ErrorInfo error;
  EXPECT_EQ(codec_->Invoke(codec_->GetIDsOfNames("EncodeFrame"), com::InvokeKind::kMethod, args,
                           nullptr, &error),
            com::ControlStatus(1201));
  EXPECT_EQ(error.description, "Format Not Supported");
  driver->fail_format = false;
  Encode(Dib(16, 8, 3));
  ASSERT_EQ(sink_->frames.size(), 3u);
  const Frame& out = sink_->frames.back();
  ASSERT_GE(out.header.size(), sizeof(BitmapInfoHeader));
  EXPECT_EQ(out.h()->biCompression, kRecCode);
  EXPECT_EQ(out.h()->biWidth, 16);
  EXPECT_EQ(out.frame_nr, 0);
  ASSERT_EQ(driver->calls.size(), 3u);
  EXPECT_TRUE(driver->calls[2].key);
}

TEST_F(CodecCtrlTest, UnsupportedInputRaises1201) {
  InstalledDriver driver;
  codec_->SetCodec("TPRV");
  const auto dib = Dib(16, 8, 0, 32);  // the recorder takes 24-bit only
  com::ErrorInfo error;
  const com::Variant args[] = {com::Variant(int64_t(dib.bmph_address())),
                               com::Variant(int64_t(dib.data_address())), com::Variant(dib.size())};
  EXPECT_EQ(codec_->Invoke(codec_->GetIDsOfNames("EncodeFrame"), com::InvokeKind::kMethod, args,
                           nullptr, &error),
            com::ControlStatus(1201));
  EXPECT_EQ(error.description, "Format Not Supported");
  EXPECT_TRUE(sink_->frames.empty());
}

// Closes the "Select Codec" dialog from the event loop once it is shown.
void AnswerDialog(std::function<void(video::SelectCodecDialog*)> answer) {
  // Has to be called before SelectCodec, which blocks while the dialog is up. The zero timer then
  // fires from the dialog's own event loop, when activeModalWidget can find it.
  QTimer::singleShot(0, [answer] {
    auto* dialog = dynamic_cast<video::SelectCodecDialog*>(QApplication::activeModalWidget());
    // Leaves only the lambda when it fails, which is enough to keep the lines below from using a
    // null dialog.
    ASSERT_NE(dialog, nullptr);
    EXPECT_EQ(dialog->windowTitle(), "Select Codec");
    answer(dialog);
  });
}

// A field the caller leaves out goes with its unit: no "Frames" or "KB/s" stands alone.
TEST(SelectCodecDialogFields, AHiddenFieldTakesItsUnitAlong) {
  using D = video::SelectCodecDialog;
  for (uint32_t fields : {0u, uint32_t(D::kKeyFrame), uint32_t(D::kDataRate),
                          uint32_t(D::kKeyFrame | D::kDataRate)}) {
    D dialog(nullptr, video::CompressorChoice{}, fields, "Select Codec", nullptr);
    dialog.show();
    bool frames = false, rate = false;
    for (const QLabel* l : dialog.findChildren<QLabel*>()) {
      if (!l->isVisibleTo(&dialog)) continue;
      frames |= l->text() == "Frames";
      rate |= l->text() == "KB/s";
    }
    EXPECT_EQ(frames, (fields & D::kKeyFrame) != 0) << fields;
    EXPECT_EQ(rate, (fields & D::kDataRate) != 0) << fields;
  }
}

TEST_F(CodecCtrlTest, CancelledSelectCodecChangesNothing) {
  codec_->SetCodec("MJPG");
  codec_->SetKeyFrame(4);
  codec_->SetQuality(5000);
  Encode(Dib(64, 48));
  Encode(Dib(64, 48, 1));
  const int32_t max_size = codec_->MaxSize();
  AnswerDialog([](video::SelectCodecDialog* d) {
    // The selection is changed before the dialog is rejected, so the test would notice if a choice
    // took effect without being accepted.
    d->findChild<QComboBox*>("compressor")->setCurrentIndex(0);
    d->reject();
  });
  codec_->SelectCodec();
  EXPECT_EQ(codec_->Codec(), "MJPG");
  EXPECT_EQ(codec_->KeyFrame(), 4);
  EXPECT_EQ(codec_->Quality(), 5000);
  EXPECT_EQ(codec_->FrameNr(), 1);
  EXPECT_EQ(codec_->MaxSize(), max_size);
  EXPECT_EQ(codec_->LastError(), 0);
  Encode(Dib(64, 48, 2));
  // Number 2 follows the two frames from before the dialog. A codec closed and opened again would
  // have started at 0.
  EXPECT_EQ(codec_->FrameNr(), 2);
  EXPECT_EQ(sink_->frames.back().h()->biCompression, MakeFourCC('M', 'J', 'P', 'G'));
}

TEST_F(CodecCtrlTest, SelectCodecTakesTheChoice) {
  AnswerDialog([](video::SelectCodecDialog* d) {
    auto* list = d->findChild<QComboBox*>("compressor");
    // Picks the entry by its visible text, so the test does not depend on the order in which
    // codecs are listed.
    list->setCurrentIndex(list->findText("H.264 (x264) (H264)"));
    d->findChild<QCheckBox*>("key_frame_check")->setChecked(true);
    d->findChild<QSpinBox*>("key_frame")->setValue(6);
    // The slider works in percent and the property in hundredths of a percent, so 60 arrives as
    // 6000.
    d->findChild<QSlider*>("quality")->setValue(60);
    d->accept();
  });
  codec_->SelectCodec();
  EXPECT_EQ(codec_->Codec(), "H264");
  EXPECT_EQ(codec_->KeyFrame(), 6);
  EXPECT_EQ(codec_->Quality(), 6000);
  for (int f = 0; f < 7; ++f) Encode(Dib(64, 48, f));
  EXPECT_TRUE(IsIdr(sink_->frames[0]));
  EXPECT_TRUE(IsIdr(sink_->frames[6]));
  EXPECT_FALSE(IsIdr(sink_->frames[3]));
  // A second choice starts from the first: the dialog shows it preset.
  AnswerDialog([](video::SelectCodecDialog* d) {
    EXPECT_EQ(d->findChild<QComboBox*>("compressor")->currentText(), "H.264 (x264) (H264)");
    EXPECT_EQ(d->findChild<QSpinBox*>("key_frame")->value(), 6);
    EXPECT_EQ(d->findChild<QSlider*>("quality")->value(), 60);
    d->findChild<QComboBox*>("compressor")->setCurrentIndex(0);  // full frames
    d->accept();
  });
  codec_->SelectCodec();
  EXPECT_EQ(codec_->Codec(), "");
  // Choosing full frames leaves Quality at -1, with no codec for it to apply to.
  EXPECT_EQ(codec_->Quality(), -1);
  const auto dib = Dib(64, 48);
  Encode(dib);
  EXPECT_EQ(sink_->frames.back().bmph, dib.bmph_address());
}

// Encoder and decoder controls in a chain, as the sender's preview uses them.
struct RoundTripCase {
  const char* code;
  // Lowest acceptable likeness between the decoded picture and the source, in decibels; higher is
  // closer.
  double min_psnr;
};
class CodecCtrlRoundTrip : public ::testing::TestWithParam<RoundTripCase> {};

TEST_P(CodecCtrlRoundTrip, EncodeThenDecode) {
  auto make = [] {
    auto unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CCodecCtrl>());
    unknown.As<com::IControl>()->InitNew();
    return unknown.As<video::_DCodec>();
  };
  auto encoder = make(), decoder = make();
  Sink encoded(encoder.get()), decoded(decoder.get());
  auto c1 = host::Connect(encoder, &encoded);
  auto c2 = host::Connect(decoder, &decoded);
  encoder->SetCodec(GetParam().code);
  encoder->SetKeyFrame(4);
  for (int f = 0; f < 6; ++f) {
    const auto dib = Dib(160, 120, f);
    encoder->EncodeFrame(dib.bmph_address(), dib.data_address(), dib.size());
    ASSERT_EQ(encoded.frames.size(), size_t(f + 1));
    const Frame& e = encoded.frames.back();
    decoder->DecodeFrame(e.bmph, e.data_address, e.size);
    ASSERT_EQ(decoded.frames.size(), size_t(f + 1));
    const Frame& d = decoded.frames.back();
    EXPECT_EQ(d.h()->biBitCount, 24);
    EXPECT_EQ(d.h()->biHeight, 120);
    const double psnr = kit_test::Psnr(kit_test::DibPicture(d.h(), d.data.data()),
                                       kit_test::DibPicture(dib.bmph(), dib.data.data()));
    EXPECT_GT(psnr, GetParam().min_psnr) << f;
  }
  EXPECT_TRUE(video::SameFourCC(
      MakeFourCC(decoder->Codec()[0], decoder->Codec()[1], decoder->Codec()[2],
                 decoder->Codec()[3]),
      MakeFourCC(GetParam().code[0], GetParam().code[1], GetParam().code[2], GetParam().code[3])));
  EXPECT_EQ(decoded.resizes.size(), 1u);
  EXPECT_EQ(decoder->MaxSize(), 160 * 120 * 3);
}

// Each code doubles as the test's name suffix, where GoogleTest accepts only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Real, CodecCtrlRoundTrip,
                         ::testing::Values(RoundTripCase{"MJPG", 32}, RoundTripCase{"H264", 32},
                                           RoundTripCase{"msvc", 26}),
                         [](const auto& info) { return std::string(info.param.code); });

TEST_F(CodecCtrlTest, DecodeFrameClosesTheEncoder) {
  codec_->SetCodec("MJPG");
  Encode(Dib(64, 48));
  // The copies: the control's own output is replaced while it sets up for decoding.
  Frame compressed = sink_->frames.back();
  codec_->DecodeFrame(reinterpret_cast<std::intptr_t>(compressed.header.data()),
                      reinterpret_cast<std::intptr_t>(compressed.data.data()), compressed.size);
  // This MJPG now comes from the decoded stream, not from the SetCodec call above.
  EXPECT_EQ(codec_->Codec(), "MJPG");
  ASSERT_EQ(sink_->frames.size(), 2u);
  EXPECT_EQ(sink_->frames[1].h()->biCompression, 0u);
  EXPECT_EQ(codec_->MaxSize(), 64 * 48 * 3);
}

// A frame whose header claims another format is judged on its own: it fails to decode, and
// the stream's own decoder goes on as before, its difference frames included; the picture
// size it announced is taken back with the stream's next frame.
TEST_F(CodecCtrlTest, AFrameOfAnotherFormatThatFailsLeavesTheStreamAsItWas) {
  auto encoder_unknown = com::Ptr<com::IUnknown>::Adopt(com::CreateInstance<video::CCodecCtrl>());
  encoder_unknown.As<com::IControl>()->InitNew();
  auto encoder = encoder_unknown.As<video::_DCodec>();
  Sink encoded(encoder.get());
  auto connection = host::Connect(encoder, &encoded);
  encoder->SetCodec("H264");
  encoder->SetKeyFrame(30);
  for (int f = 0; f < 6; ++f) {
    const auto dib = Dib(64, 48, f);
    encoder->EncodeFrame(dib.bmph_address(), dib.data_address(), dib.size());
  }
  ASSERT_EQ(encoded.frames.size(), 6u);
  ASSERT_TRUE(IsIdr(encoded.frames[0]));
  ASSERT_FALSE(IsIdr(encoded.frames[3]));
  auto decode = [&](const Frame& f) {
    codec_->DecodeFrame(reinterpret_cast<std::intptr_t>(f.header.data()),
                        reinterpret_cast<std::intptr_t>(f.data.data()), f.size);
  };
  const int32_t max_size = 64 * 48 * 3;
  const uint32_t codes[] = {MakeFourCC('H', '2', '6', '4'), MakeFourCC('M', 'J', 'P', 'G'),
                            MakeFourCC('m', 's', 'v', 'c'), MakeFourCC('H', 'F', 'Y', 'U')};
  // Other sizes as a datagram may claim them, up to the largest any frame may have.
  const std::pair<int32_t, int32_t> sizes[] = {{640, 480}, {4096, 4096}, {8192, 8192}, {64, 48}};
  for (int f = 0; f < 6; ++f) {
    decode(encoded.frames[f]);
    ASSERT_EQ(sink_->frames.size(), size_t(f + 1)) << "frame " << f;
    EXPECT_EQ(codec_->MaxSize(), max_size);
    EXPECT_EQ(sink_->resizes.back(), std::make_pair(64, 48));
    if (f == 0 || f == 5) continue;
    Frame bogus = encoded.frames[f];
    auto* h = reinterpret_cast<BitmapInfoHeader*>(bogus.header.data());
    std::tie(h->biWidth, h->biHeight) = sizes[f - 1];
    h->biCompression = codes[f - 1];
    bogus.data.assign(9, 0x11);
    bogus.size = 9;
    h->biSizeImage = 9;
    EXPECT_THROW(decode(bogus), com::ComError) << "bogus frame after " << f;
    EXPECT_EQ(codec_->Codec(), "H264");
    EXPECT_EQ(codec_->MaxSize(), max_size);
  }
  // Each good frame after a bogus one of another size took the announced size back.
  EXPECT_EQ(sink_->resizes.size(), 7u);
  const Frame& last = sink_->frames.back();
  const auto picture = Dib(64, 48, 5);
  EXPECT_GT(kit_test::Psnr(kit_test::DibPicture(last.h(), last.data.data()),
                           kit_test::DibPicture(picture.bmph(), picture.data.data())),
            30);
}

// A header that claims more compressed bytes than the caller hands over is read only as far
// as the caller's size reaches; a negative size reaches no byte at all.
TEST_F(CodecCtrlTest, DecodeReadsNoFurtherThanTheGivenSize) {
  codec_->SetCodec("MJPG");
  Encode(Dib(64, 48));
  ASSERT_EQ(sink_->frames.size(), 1u);
  Frame compressed = sink_->frames.back();
  const int32_t real_size = compressed.size;
  compressed.data.shrink_to_fit();  // nothing readable past the frame
  reinterpret_cast<BitmapInfoHeader*>(compressed.header.data())->biSizeImage =
      uint32_t(real_size) + 4096;
  const auto id = codec_->GetIDsOfNames("DecodeFrame");
  auto decode = [&](int32_t size) {
    const com::Variant args[] = {
        com::Variant(int64_t(reinterpret_cast<std::intptr_t>(compressed.header.data()))),
        com::Variant(int64_t(reinterpret_cast<std::intptr_t>(compressed.data.data()))),
        com::Variant(size)};
    return codec_->Invoke(id, com::InvokeKind::kMethod, args, nullptr, nullptr);
  };
  EXPECT_EQ(decode(real_size), com::kOk);
  ASSERT_EQ(sink_->frames.size(), 2u);
  EXPECT_EQ(sink_->frames[1].h()->biCompression, 0u);
  EXPECT_EQ(decode(-1), com::ControlStatus(1204));
  EXPECT_EQ(sink_->frames.size(), 2u);
  // The header itself is the caller's and stays as it was.
  EXPECT_EQ(reinterpret_cast<const BitmapInfoHeader*>(compressed.header.data())->biSizeImage,
            uint32_t(real_size) + 4096);
}

// The sender steers Quality while it encodes; each change shows in the frames that follow
// (libx264 takes a new rate factor from the next frame on, a fixed quantiser changes with the
// next key frame).
TEST_F(CodecCtrlTest, QualityChangesWhileEncoding) {
  for (const char* code : {"MJPG", "H264", "VP80", "FMP4"}) {
    codec_->SetCodec(code);
    codec_->SetKeyFrame(3);
    int frame = 0;
    // Adds up one whole cycle of three frames. Each total thus starts with a key frame and
    // contains exactly one, which makes the totals comparable and lets a quantiser fixed until the
    // next key frame take effect.
    auto bytes_at = [&](int16_t quality) {
      codec_->SetQuality(quality);
      int32_t total = 0;
      for (int i = 0; i < 3; ++i) {
        Encode(Dib(160, 120, frame++));
        total += sink_->frames.back().size;
      }
      return total;
    };
    // The three initialisers run one after the other, so the encoder really goes from low to high
    // and back. The picture moves on meanwhile, so the two low totals are not expected to be
    // equal.
    const int32_t low = bytes_at(1000), high = bytes_at(9000), low_again = bytes_at(1000);
    EXPECT_GT(high, low) << code;
    EXPECT_LT(low_again, high) << code;
  }
}

TEST_F(CodecCtrlTest, ReadOnlyMembersRefusePuts) {
  for (const char* name : {"FrameNr", "LastError", "MaxSize"}) {
    com::ErrorInfo error;
    const com::Variant v(int32_t(1));
    EXPECT_EQ(codec_->Invoke(codec_->GetIDsOfNames(name), com::InvokeKind::kPropertyPut,
                             std::span(&v, 1), nullptr, &error),
              com::ControlStatus(com::kSetNotSupported))
        << name;
  }
}

}  // namespace
