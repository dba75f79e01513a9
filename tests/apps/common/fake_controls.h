#pragma once
// Test stand-ins for the six controls, written against the public interfaces only, for the
// sending and the receiving side alike: they keep what the programs set, record what the
// programs hand them (bytes sent, commands sent, buffer pieces, counts taken; a test that does
// not look simply ignores the record), answer from a script where a control would answer, and
// raise events when a test asks. They fail the way the real controls document (1401 on an
// unreachable receiver, 1402 on a port taken, 1202/1205 on a codec that cannot be used, 1601
// on an unreachable command server, 1602 when the command port is taken).

#include <cstring>
#include <deque>
#include <map>
#include <set>
#include <string>
#include <vector>

#include <QWidget>

#include "com/control_base.h"
#include "com/control_error.h"
#include "com/event_table.h"
#include "video/codec.h"
#include "video/command.h"
#include "video/constant_rate.h"
#include "video/frame_control.h"
#include "video/video_capture.h"
#include "video/video_lib.h"
#include "video/video_show.h"

namespace fakes {

// Ports bound by the receiving fakes of one test, so two receivers meet each other's ports.
using PortTable = std::set<int16_t>;

// An empty dispatch and event table: the programs use the typed interfaces. Kept defined for
// the other fakes that include this header.
#define FAKE_TABLES(C, Disp, Events)                                       \
  static const com::MemberTable<C>& Members() {                            \
    static const com::MemberTable<C> t(#Disp, Disp::kIid, "", {});         \
    return t;                                                              \
  }                                                                        \
  static const com::EventTable<Events>& EventsTable() {                    \
    static const com::EventTable<Events> t(#Events, Events::kIid, "", {}); \
    return t;                                                              \
  }                                                                        \
  void ResetDefaults() {}                                                  \
  void AboutBox() override {}

class FakeConstantRate : public com::ControlBase<FakeConstantRate, video::_DConstantRate,
                                                 video::_DConstantRateEvents> {
 public:
  static constexpr bool kVisible = false;
  // ResetDefaults from this macro is empty, so the defaults of a fake are the initialisers on its
  // fields. Change those to change what a new fake starts with.
  FAKE_TABLES(FakeConstantRate, video::_DConstantRate, video::_DConstantRateEvents)

  int32_t BufferSize() override { return buffer_size; }
  void SetBufferSize(int32_t v) override { buffer_size = v; }
  int32_t DataRate() override { return data_rate; }
  void SetDataRate(int32_t v) override { data_rate = v; }
  int32_t BlockSize() override { return 8192; }
  void SetBlockSize(int32_t) override {}
  bool Sending() override { return sending; }
  void SetSending(bool v) override {
    if (v && fail_start) throw com::ControlError(1401, "Unable to Connect (111)");
    sending = v;
  }
  std::string Host() override { return host; }
  void SetHost(const std::string& v) override { host = v; }
  int16_t Port() override { return port; }
  void SetPort(int16_t v) override { port = v; }
  bool Receiving() override { return receiving; }
  void SetReceiving(bool v) override {
    if (v == receiving) return;
    if (!v) {
      receiving = false;
      if (ports) ports->erase(bound);
      return;
    }
    if (fail_other) throw com::ControlError(1404, "");
    if (ports && ports->count(port)) throw com::ControlError(1402, "Unable to Bind (error=98)");
    receiving = true;
    bound = port;
    if (ports) ports->insert(port);
    ++binds;
  }
  int16_t Type() override { return type; }
  void SetType(int16_t v) override { type = v; }
  int16_t BufferFilled() override { return buffer_filled; }
  std::string PeerName() override { return {}; }
  bool Send(std::intptr_t data, int32_t size) override {
    // A buffer that holds `capacity` bytes at most takes a Send whole or refuses it.
    if (capacity >= 0 && sent.size() + size_t(size) > size_t(capacity)) return false;
    sent.append(reinterpret_cast<const char*>(data), size);
    return true;
  }
  void Taken(int32_t n) override { taken.push_back(n); }
  std::intptr_t data1() override { return piece_data1; }
  std::intptr_t data2() override { return piece_data2; }
  int32_t size1() override { return piece_size1; }
  int32_t size2() override { return piece_size2; }
  void MessageBox(const std::string&, int16_t, const std::string&) override {}
  void ClearBuffer() override { ++clears; }

  void RaiseDisconnect() { Raise<&video::_DConstantRateEvents::Disconnect>(); }
  void RaiseReceive(std::intptr_t data, int32_t size) {
    Raise<&video::_DConstantRateEvents::Receive>(data, size);
  }

  std::string host = "localhost";
  int16_t port = 2000;
  int16_t type = 0;
  int32_t buffer_size = 500000;
  int32_t data_rate = 300000;
  bool sending = false;
  int16_t buffer_filled = 0;
  int clears = 0;
  bool fail_start = false;
  int32_t capacity = -1;  // no limit
  std::string sent;

  // The receiving side.
  PortTable* ports = nullptr;  // none: every port binds
  int16_t bound = 0;
  bool receiving = false;
  bool fail_other = false;  // binding fails with 1404, as for an error other than a port taken
  int binds = 0;
  std::intptr_t piece_data1 = 0, piece_data2 = 0;  // the buffer pieces a Receive event offers
  int32_t piece_size1 = 0, piece_size2 = 0;
  std::vector<int32_t> taken;
};

struct SentCommand {
  std::string host;
  int16_t port;
  std::string txt;
  bool operator==(const SentCommand&) const = default;
};

class FakeCommand : public com::ControlBase<FakeCommand, video::_DCommand, video::_DCommandEvents> {
 public:
  static constexpr bool kVisible = false;
  FAKE_TABLES(FakeCommand, video::_DCommand, video::_DCommandEvents)

  std::string Answer() override { return answer; }
  void SetAnswer(const std::string& v) override { answer = v; }
  int16_t ListenPort() override { return listen_port; }
  void SetListenPort(int16_t v) override {
    if (v != 0 && fail_listen) throw com::ControlError(1602, "Unable to Bind");
    listen_port = v;
  }
  std::string MyIP() override { return "127.0.0.1"; }
  std::string SendCommand(const std::string& host, int16_t port, const std::string& txt) override {
    sent.push_back({host, port, txt});
    if (unreachable) throw com::ControlError(1601, "Unable to Connect");
    if (answers.empty()) return {};
    std::string a = answers.front();
    answers.pop_front();
    return a;
  }
  std::string DNS(const std::string& p) override { return p; }
  std::string PeerAddress() override { return peer_address; }

  // What the listening side does with one received command.
  std::string Deliver(const std::string& peer, const std::string& txt,
                      const std::string& address = "") {
    answer.clear();
    peer_address = address;
    Raise<&video::_DCommandEvents::OnCommand>(peer, txt);
    peer_address.clear();
    return answer;
  }

  std::vector<std::string> Texts() const {
    std::vector<std::string> out;
    for (const SentCommand& c : sent) out.push_back(c.txt);
    return out;
  }

  std::string answer;
  std::string peer_address;  // what PeerAddress gives while a command is delivered
  int16_t listen_port = 0;
  bool fail_listen = false;
  std::vector<SentCommand> sent;
  std::deque<std::string> answers;  // what the servers answer, one per SendCommand
  bool unreachable = false;
};

class FakeFrameControl : public com::ControlBase<FakeFrameControl, video::_DFrameControl,
                                                 video::_DFrameControlEvents> {
 public:
  static constexpr bool kVisible = false;
  FAKE_TABLES(FakeFrameControl, video::_DFrameControl, video::_DFrameControlEvents)

  struct Pieces {
    std::intptr_t data1;
    int32_t size1;
    std::intptr_t data2;
    int32_t size2;
    bool operator==(const Pieces&) const = default;
  };

  // One chunk per frame: the frame's bytes as they are.
  void SendFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    ++frames;
    Raise<&video::_DFrameControlEvents::ReadyToSend>(data, size);
  }
  int32_t Receive(std::intptr_t d1, int32_t s1, std::intptr_t d2, int32_t s2) override {
    received.push_back({d1, s1, d2, s2});
    return consume;
  }

  void RaiseFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
    Raise<&video::_DFrameControlEvents::OnFrame>(bmph, data, size);
  }
  void RaiseFrameLost() { Raise<&video::_DFrameControlEvents::FrameLost>(); }

  int frames = 0;
  std::vector<Pieces> received;
  int32_t consume = 0;  // what each Receive says it used
};

class FakeCodec : public com::ControlBase<FakeCodec, video::_DCodec, video::_DCodecEvents> {
 public:
  static constexpr bool kVisible = false;
  FAKE_TABLES(FakeCodec, video::_DCodec, video::_DCodecEvents)

  int16_t Quality() override { return quality; }
  void SetQuality(int16_t v) override { quality = v; }
  int16_t FrameNr() override { return frame_nr; }
  int32_t LastError() override { return 0; }
  int32_t MaxSize() override { return 0; }
  std::string Codec() override { return codec; }
  void SetCodec(const std::string& v) override {
    if (v.size() != 4) throw com::ControlError(1205, "Invalid FourCC");
    if (v == "none") throw com::ControlError(1202, "Codec Not Found");
    if (no_encoder.count(v)) {
      codec = "";  // the real control falls back to no codec
      key_frame = 1;
      throw com::ControlError(1202, "Unable to Open the following Codec: " + v);
    }
    codec = v;
  }
  int16_t KeyFrame() override { return key_frame; }
  void SetKeyFrame(int16_t v) override { key_frame = v; }
  // "Compresses" to the first half of the frame.
  void EncodeFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    if (refuses_frames.count(codec)) throw com::ControlError(1203, "Compress-Error");
    ++encoded;
    Raise<&video::_DCodecEvents::OnFrame>(bmph, data, size / 2);
    frame_nr = static_cast<int16_t>(key_frame > 0 ? (frame_nr + 1) % key_frame : 0);
  }
  void DecodeFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) override {
    ++decoded;
    if (fail_decode) throw com::ControlError(1204, "Decompress-Error");
    Raise<&video::_DCodecEvents::OnFrame>(bmph, data, size * 2);
  }
  void SelectCodec() override {
    ++select_calls;
    if (!dialog_choice.empty()) codec = dialog_choice;
  }
  void NoCodec() override { codec = ""; }

  int16_t quality = 7500;
  int16_t frame_nr = 0;
  int16_t key_frame = 15;
  std::string codec = "MJPG";
  int encoded = 0, decoded = 0, select_calls = 0;
  std::set<std::string> no_encoder;      // codes that do not open
  std::set<std::string> refuses_frames;  // codes that open but fail at the first frame
  std::string dialog_choice;             // what SelectCodec "chooses"
  bool fail_decode = false;              // DecodeFrame raises 1204, as for a damaged frame
};

// Visible controls get a plain child window.
template <class C, class Disp, class Events>
class FakeVisible : public com::ControlBase<C, Disp, Events> {
 public:
  static constexpr bool kVisible = true;
  QWidget* Activate(QWidget* parent) override {
    // Qt's parent-child rule makes parent the owner, so the widget is deleted with it and window
    // must not be used after that. Each call makes another widget and window follows the newest.
    window = new QWidget(parent);
    window->resize(width, height);
    return window;
  }
  QWidget* window = nullptr;
  // Read only in Activate; a test that wants another size has to set these before the control is
  // activated.
  int width = 160, height = 120;
};

class FakeVideoCapture
    : public FakeVisible<FakeVideoCapture, video::_DVideoCapture, video::_DVideoCaptureEvents> {
 public:
  FAKE_TABLES(FakeVideoCapture, video::_DVideoCapture, video::_DVideoCaptureEvents)

  std::string Compression() override { return compression; }
  int32_t Colors() override { return colors; }
  int16_t DeviceNr() override { return device_nr; }
  void SetDeviceNr(int16_t v) override { device_nr = v; }
  bool AutoSize() override { return true; }
  void SetAutoSize(bool) override {}
  bool Stretch() override { return false; }
  void SetStretch(bool) override {}
  int32_t PreviewRate() override { return preview_rate; }
  void SetPreviewRate(int32_t v) override { preview_rate = v; }
  bool Capture() override { return capture; }
  void SetCapture(bool v) override { capture = v; }
  int32_t CaptureWidth() override { return 320; }
  int32_t CaptureHeight() override { return 240; }
  bool DlgFormatQuery() override { return true; }
  bool DlgSourceQuery() override { return false; }
  bool DlgDisplayQuery() override { return false; }
  void DlgFormat() override {}
  void DlgSource() override {}
  void DlgCompression() override {}
  void DlgDisplay() override {}
  void PlayAvi(const std::string& f) override { played = f, loop = false; }
  void CaptureSingleFrame(const std::string& f) override { single = f; }
  // The file name outlives the recording: CaptureSequenceStop clears only the flag, so a test can
  // still check sequence afterwards.
  void CaptureSequenceStart(const std::string& f) override { sequence = f, recording = true; }
  void CaptureSequenceStop() override { recording = false; }
  // Only counts. The values in played and loop stay as the last PlayAvi or PlayAviLoop left them.
  void StopAvi() override { ++stop_avi; }
  void PlayAviLoop(const std::string& f) override { played = f, loop = true; }
  std::string DeviceName(int16_t nr) override {
    // The lower bound is tested first, so a negative number never reaches the vector. With two
    // devices, 0 and 1 give names and -1 or 2 give an empty string, as does each number while the
    // list is empty.
    return nr >= 0 && nr < static_cast<int>(devices.size()) ? devices[nr] : std::string();
  }
  com::Color BackColor() override { return StockBackColor(); }
  void SetBackColor(com::Color c) override { SetStockBackColor(c); }
  // This is the widget's address as an integer, not a native window handle, and it comes from a
  // null pointer until Activate has run.
  std::intptr_t hWnd() override { return reinterpret_cast<std::intptr_t>(window); }

  void RaiseFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
    Raise<&video::_DVideoCaptureEvents::OnFrame>(bmph, data, size);
  }
  // The device stopped by itself: capture is off, as the control leaves it.
  void RaiseCaptureEnded(const std::string& reason) {
    capture = false;
    Raise<&video::_DVideoCaptureEvents::CaptureEnded>(reason);
  }
  void RaiseStreamInterrupted(int32_t count) {
    Raise<&video::_DVideoCaptureEvents::StreamInterrupted>(count);
  }

  std::vector<std::string> devices;
  std::string compression;
  int32_t colors = 24;
  int16_t device_nr = 0;
  int32_t preview_rate = 0;
  bool capture = false;
  bool recording = false;
  bool loop = false;
  int stop_avi = 0;
  std::string played, single, sequence;
};

class FakeVideoShow
    : public FakeVisible<FakeVideoShow, video::_DVideoShow, video::_DVideoShowEvents> {
 public:
  FAKE_TABLES(FakeVideoShow, video::_DVideoShow, video::_DVideoShowEvents)

  bool AutoSize() override { return auto_size; }
  void SetAutoSize(bool v) override { auto_size = v; }
  bool Stretch() override { return stretch; }
  void SetStretch(bool v) override { stretch = v; }
  bool AutoRedraw() override { return false; }
  void SetAutoRedraw(bool) override {}
  void Draw(std::intptr_t, std::intptr_t) override { ++draws; }
  com::Ptr<com::IDispatch> Picture(std::intptr_t, std::intptr_t) override { return {}; }
  com::Color BackColor() override { return StockBackColor(); }
  void SetBackColor(com::Color c) override { SetStockBackColor(c); }

  int draws = 0;
  bool auto_size = true;
  bool stretch = false;
};

// A new fake with the control's defaults, held by one reference.
template <class C>
com::Ptr<C> Make() {
  // The cast goes through IControl before it goes down to C, which gives back the concrete type
  // whose public fields the tests use.
  auto* raw = static_cast<C*>(static_cast<com::IControl*>(com::CreateInstance<C>()));
  auto p = com::Ptr<C>(raw);
  raw->Release();  // the Ptr holds the one reference now
  // Runs once the Ptr owns the object, so the fake is released if initialisation throws.
  static_cast<com::IControl*>(raw)->InitNew();
  return p;
}

}  // namespace fakes
