#pragma once
// The ConstantRate control: a byte stream carried at a fixed data rate over UDP or TCP. A
// sending control queues what Send gets in its ring buffer and lets it out one block per
// timer tick; a receiving control fills the same buffer from the network, raises Receive and
// forgets bytes only when the application reports them used with Taken. A control either
// sends or receives. SendShared queues bytes by reference instead (the engine lets them out
// after the ring's), so many sending controls hold one copy of a frame. A negative Port makes
// Send a loop-back: with Receiving TRUE it raises
// Receive at once.
//
// Host names the peer both ways: the receiver a sending control connects to, and the server a
// receiving control takes bytes from (datagrams from other addresses are dropped, stream
// connections from them closed); an empty Host lets a receiver take them from anybody. A
// stream connect keeps the thread's events going (but no user input) while it waits, at most
// CIpSocket::kConnectTimeout.
//
// Thread: the application's thread for every member and event. The engine's ticks run on the
// timer's thread and its receiving loop on its own thread; they reach the application only
// through the control's hand-off windows.

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <variant>

#include "com/event_table.h"
#include "com/member_table.h"
#include "frame/video_control.h"
#include "net/frame_queue.h"
#include "net/notify_wnd.h"
#include "net/rate_engine.h"
#include "net/ring_buffer.h"
#include "video/constant_rate.h"
#include "video/video_lib.h"

namespace video {

class CConstantRateCtrl
    : public VideoControl<CConstantRateCtrl, _DConstantRate, _DConstantRateEvents>,
      public CRateEngine {
 public:
  static constexpr bool kVisible = false;
  static constexpr int kToolboxBitmap = kBitmapConstantRate;

  // The properties, with their defaults.
  struct Props {
    int32_t buffer_size = 500000;
    int32_t data_rate = 300000;
    int32_t block_size = 8192;
    bool sending = false;
    std::string host = "localhost";
    int16_t port = 2000;
    bool receiving = false;  // not saved
    int16_t type = UPD;
  };

  static const com::MemberTable<CConstantRateCtrl>& Members();
  static const com::EventTable<_DConstantRateEvents>& EventsTable();

  // The engine's ticks read `clock`, which outlives the control.
  explicit CConstantRateCtrl(const base::Clock& clock = base::Clock::Steady());
  ~CConstantRateCtrl() override;

  // Every saved property to its default; stops receiving and sending.
  void ResetDefaults();

  int32_t BufferSize() override { return props_.buffer_size; }
  void SetBufferSize(int32_t value) override;
  int32_t DataRate() override { return props_.data_rate; }
  void SetDataRate(int32_t value) override;
  int32_t BlockSize() override { return props_.block_size; }
  void SetBlockSize(int32_t value) override;
  bool Sending() override { return props_.sending; }
  void SetSending(bool value) override;
  std::string Host() override { return props_.host; }
  void SetHost(const std::string& value) override;
  int16_t Port() override { return props_.port; }
  void SetPort(int16_t value) override;
  bool Receiving() override { return props_.receiving; }
  void SetReceiving(bool value) override;
  int16_t Type() override { return props_.type; }
  void SetType(int16_t value) override;
  int16_t BufferFilled() override;
  std::string PeerName() override;
  bool Send(std::intptr_t data, int32_t size) override;
  void Taken(int32_t size) override;
  std::intptr_t data1() override;
  std::intptr_t data2() override;
  int32_t size1() override;
  int32_t size2() override;
  void MessageBox(const std::string& txt, int16_t flag, const std::string& caption) override;
  void ClearBuffer() override;
  using VideoControl::AboutBox;
  bool SendShared(const SharedBytes& bytes) override;
  int64_t Queued() override;
  std::unique_ptr<StartHold> HoldAllStarts() override;

  const CRingBuffer& ring_buffer() const { return buffer_; }

 protected:
  void OnOverflow() override;
  void OnDisconnect() override;
  void OnReceive(uint8_t* data, uint32_t size) override;

 private:
  enum class Mode { kIdle, kSending, kReceiving };

  void AllocateBuffer();
  // BufferSize as the buffer has it (the property until the memory is had).
  int64_t Capacity() const;
  // Kicks the engine when `was_idle` and sending: bytes for an idle connection need not wait
  // for the tick's phase.
  void KickIfIdle(bool was_idle, int32_t size);
  // Appends `bytes` to the shared queue when BufferSize has room for them beside what waits.
  bool QueueShared(const SharedBytes& bytes);
  // The notifications of Sending and Receiving; a failed start throws its error.
  void StartSending();
  // The system's error code when the connection could not be made in time, else none.
  std::optional<int> ConnectWithoutBlocking();
  void StopSending();
  void StartReceiving();
  void StopReceiving();
  void RestartSending();
  void RestartReceiving();
  // What the receiving thread hands over: bytes received (in the ring buffer), or an overflow.
  struct Received {
    std::intptr_t data;
    int32_t size;
  };
  struct Overflowed {};
  using ReceiveNotice = std::variant<Received, Overflowed>;
  // What a tick hands over: the peer is gone, in sending run `run`.
  struct Disconnected {
    uint32_t run;
  };
  void HandleReceiveWindow(const ReceiveNotice& notice);
  void HandleSendWindow(const Disconnected& notice);

  friend struct com::PropsAccess;
  Props props_;
  bool buffer_allocated_ = false;
  bool connecting_ = false;
  Mode mode_ = Mode::kIdle;
  CRingBuffer buffer_;
  // Shared blocks queued behind the ring's bytes; while it holds any, Send queues there too.
  FrameQueue frames_;
  // Exists while receiving: Receive and Overflow from the receiving thread.
  std::unique_ptr<CNotifyWnd<ReceiveNotice>> receive_wnd_;
  // Carries Disconnect from a tick, which must not wait for the application.
  CNotifyWnd<Disconnected> send_wnd_;
  // Tells a Disconnect of an ended sending run from one of the current run.
  std::atomic<uint32_t> send_run_{0};
};

}  // namespace video
