#pragma once
// Receiving-side stand-ins for the client's tests, written against the public interfaces:
// a ConstantRate that binds ports out of one shared table (so two clients meet each other's
// ports), a Command that records every command it sends and answers from a script (and
// delivers commands to its handler as a listener does), and a FrameControl that records the
// buffer pieces it is given. The proxy's tests use them too.

#include <deque>
#include <set>
#include <string>
#include <vector>

#include "apps/common/fake_controls.h"  // FAKE_TABLES, FakeCodec, FakeVideoShow, fakes::Make
#include "com/control_base.h"
#include "com/control_error.h"
#include "com/event_table.h"

namespace client_fakes {

// Ports bound by receiving fakes of one test.
using PortTable = std::set<int16_t>;

class ReceivingRate
    : public com::ControlBase<ReceivingRate, video::_DConstantRate, video::_DConstantRateEvents> {
 public:
  static constexpr bool kVisible = false;
  FAKE_TABLES(ReceivingRate, video::_DConstantRate, video::_DConstantRateEvents)

  int32_t BufferSize() override { return 500000; }
  void SetBufferSize(int32_t) override {}
  int32_t DataRate() override { return 300000; }
  void SetDataRate(int32_t) override {}
  int32_t BlockSize() override { return 8192; }
  void SetBlockSize(int32_t) override {}
  bool Sending() override { return false; }
  void SetSending(bool) override {}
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
  int16_t BufferFilled() override { return 0; }
  std::string PeerName() override { return {}; }
  bool Send(std::intptr_t, int32_t) override { return false; }
  void Taken(int32_t n) override { taken.push_back(n); }
  std::intptr_t data1() override { return piece_data1; }
  std::intptr_t data2() override { return piece_data2; }
  int32_t size1() override { return piece_size1; }
  int32_t size2() override { return piece_size2; }
  void MessageBox(const std::string&, int16_t, const std::string&) override {}
  void ClearBuffer() override {}

  void RaiseReceive(std::intptr_t data, int32_t size) {
    Raise<&video::_DConstantRateEvents::Receive>(data, size);
  }

  PortTable* ports = nullptr;
  int16_t port = 2000;
  std::string host = "localhost";  // the server the stream is taken from
  int16_t bound = 0;
  int16_t type = 0;
  bool receiving = false;
  bool fail_other = false;
  int binds = 0;
  // Set by the test and reported as they stand; Taken records its count but does not advance or
  // shrink these pieces.
  std::intptr_t piece_data1 = 0, piece_data2 = 0;
  int32_t piece_size1 = 0, piece_size2 = 0;
  std::vector<int32_t> taken;
};

struct SentCommand {
  std::string host;
  int16_t port;
  std::string txt;
  bool operator==(const SentCommand&) const = default;
};

class RecordingCommand
    : public com::ControlBase<RecordingCommand, video::_DCommand, video::_DCommandEvents> {
 public:
  static constexpr bool kVisible = false;
  FAKE_TABLES(RecordingCommand, video::_DCommand, video::_DCommandEvents)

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

  // What the listening side does with one received command: the handler's answer.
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

  std::vector<SentCommand> sent;
  std::deque<std::string> answers;
  bool unreachable = false;
  std::string answer;
  std::string peer_address;  // what PeerAddress gives while a command is delivered
  int16_t listen_port = 0;
  bool fail_listen = false;
};

class RecordingFrameControl : public com::ControlBase<RecordingFrameControl, video::_DFrameControl,
                                                      video::_DFrameControlEvents> {
 public:
  static constexpr bool kVisible = false;
  FAKE_TABLES(RecordingFrameControl, video::_DFrameControl, video::_DFrameControlEvents)

  struct Pieces {
    std::intptr_t data1;
    int32_t size1;
    std::intptr_t data2;
    int32_t size2;
    // Compares addresses and sizes, not the bytes they point to.
    bool operator==(const Pieces&) const = default;
  };

  void SendFrame(std::intptr_t, std::intptr_t, int32_t) override {}
  int32_t Receive(std::intptr_t d1, int32_t s1, std::intptr_t d2, int32_t s2) override {
    received.push_back({d1, s1, d2, s2});
    // The test's fixed count, whatever s1 and s2 are: with consume at 100, pieces of 60 and 20
    // still return 100.
    return consume;
  }

  void RaiseFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
    Raise<&video::_DFrameControlEvents::OnFrame>(bmph, data, size);
  }
  void RaiseFrameLost() { Raise<&video::_DFrameControlEvents::FrameLost>(); }

  std::vector<Pieces> received;
  int32_t consume = 0;
};

}  // namespace client_fakes
