#pragma once
// The engine under a ConstantRate control: the pacing timer that lets the ring buffer (and
// after it the shared blocks of the frame queue) out one block per tick, and the receiving thread
// that reads the network straight into reserved room of the same buffer. It has no idea of
// properties or events; the control overrides the hooks.
//
// Pacing: a token bucket (Pacer) filled at the data rate lets bytes out in writes of at most
// a block; the timer's period is the block's time less a little slack, at least 1 ms, so at
// rates where a block lasts less than that a tick sends several blocks. Kick starts a frame
// that finds the connection idle at once instead of at the next tick, and a frame's last bytes
// get an extra tick as soon as the bucket holds them. Ticks of all engines of the
// process run one at a time on the multimedia timer's thread, so a tick never waits for the
// network: what the socket does not take stays in the buffer for the next tick, and a peer that
// takes nothing for kStallLimit (a stream peer: acknowledges nothing while bytes wait for it)
// counts as gone. A tick is plan, write, report: the SendPlan says which writes are due, the
// packet sink (the connection) takes them, and the tick asks for an early tick, checks for a
// stall and reports a failure. Time comes from the engine's clock, so tests drive the ticks
// on a simulated one into a fake sink.
//
// Receiving takes bytes only from the allowed sources when there is such a list: datagrams
// from elsewhere are dropped, stream connections from elsewhere closed unread.
//
// Thread: everything but the hooks on the control's thread. OnTick and OnDisconnect run on
// the timer's thread; Run, OnOverflow and OnReceive on the receiving thread.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <optional>
#include <vector>

#include "base/clock.h"
#include "net/frame_queue.h"
#include "net/ip_socket.h"
#include "net/pacer.h"
#include "net/packet_sink.h"
#include "net/ring_buffer.h"
#include "net/send_plan.h"
#include "net/worker_thread.h"

namespace video {

class CRateEngine : public CWorkerThread {
 public:
  static constexpr std::chrono::seconds kStallLimit{10};

  // Ticks read `clock` and write to `sink`, the connection when null; both outlive the engine.
  explicit CRateEngine(const base::Clock& clock = base::Clock::Steady(),
                       PacketSink* sink = nullptr);
  // Kills a running timer, ends the receiving thread and gives the timer resolution back.
  ~CRateEngine() override;

  // Set once, before the first start.
  void SetBuffer(CRingBuffer* buffer) { buffer_ = buffer; }
  // The shared blocks sent after the ring's bytes; set once, before the first start.
  void SetFrames(FrameQueue* frames) { frames_ = frames; }

  // Both fail and change nothing for 0 (and SetDataRate while the block size is 0); else the
  // period is recomputed and a running timer restarted (its failure is the result).
  bool SetDataRate(uint32_t rate);
  bool SetBlockSize(uint32_t size);
  uint32_t engine_data_rate() const { return data_rate_; }
  uint32_t engine_block_size() const { return block_size_; }
  uint32_t period() const { return period_; }
  uint32_t finest_period() const { return finest_period_; }

  // Fails when the timer runs already or cannot be started (a period beyond the timer's).
  bool StartTimer();
  // Succeeds at once when no timer runs. After it returns no tick of this engine runs.
  bool StopTimer();
  bool timer_running() const { return timer_running_; }
  // A tick's write failed since the last start (OnDisconnect has been called).
  bool send_failed() const { return send_failed_; }

  // One tick at the clock's now: sends what the bucket allows of the buffer, in writes of at
  // most a block (two writes for a block that runs over the top of the memory), then of the
  // shared blocks; nothing when both are empty.
  void OnTick();
  // Asks for a tick as soon as the timer's thread is free, besides the periodic ones: bytes
  // that arrive at an idle connection leave at once. Control's thread; nothing when no timer.
  void Kick();
  const Pacer& pacer() const { return pacer_; }

  // The receiving thread. StopThread makes every blocking call of the thread return, waits
  // for it to end and guarantees that nothing is committed after RequestStop returned.
  bool StartThread();
  void RequestStop();
  void StopThread();
  bool stopping() const { return stopping_; }

  // Connects when sending, binds when receiving.
  CIpSocket& connection() { return connection_; }
  // The stream connection being received; close it only while no thread runs.
  CIpSocket& accepted() { return accepted_; }
  // The address of the latest sender, kept after receiving ends.
  std::optional<IpAddress> peer_address() const;
  // The addresses receiving takes bytes from; none: from anybody. Set while no receiving
  // thread runs.
  void SetAllowedSources(std::optional<std::vector<IpAddress>> sources) {
    allowed_ = std::move(sources);
  }

 protected:
  const base::Clock& clock() const { return clock_; }
  // Slot order: the receiving loop, then the three hooks.
  void Run() override;
  virtual void OnOverflow() {}
  virtual void OnDisconnect() {}
  virtual void OnReceive(uint8_t* data, uint32_t size) {}

 private:
  static void TickCallback(uint32_t timer_id, std::intptr_t user);
  // The plan's writes into the sink; false when the sink failed.
  bool WriteDue(SendPlan& plan);
  // Asks the timer for an extra tick when the next write is due before the next periodic one.
  void TriggerEarly(const SendPlan& plan);
  // Notes whether the peer took bytes in the tick at `now_ns`; true once it has taken none
  // for kStallLimit.
  bool Stalled(int64_t now_ns, bool idle, bool wrote);
  void Configure();
  bool Reconfigure();
  void RunStream();
  void RunDatagram();
  // Waits until the socket is readable or shut down; false when the thread should end.
  bool WaitReadable(const CIpSocket& socket);
  // Reserves `block` bytes of the buffer held by `buffer_lock`. Without room: releases the
  // lock, calls OnOverflow once per episode, pauses before the next try and returns null.
  uint8_t* ReserveBlock(std::unique_lock<CRingBuffer>& buffer_lock, uint32_t block);
  void SetPeer(const IpAddress& address);
  bool Allowed(const IpAddress& address) const;

  CRingBuffer* buffer_ = nullptr;
  FrameQueue* frames_ = nullptr;
  std::atomic<uint32_t> data_rate_{300000};
  std::atomic<uint32_t> block_size_{8192};
  uint32_t period_ = 0;
  Pacer pacer_;                 // the timer's thread's while the timer runs
  uint32_t ticking_timer_ = 0;  // the timer whose tick runs (timer's thread only)
  uint32_t finest_period_ = 1;
  uint32_t timer_id_ = 0;
  bool timer_running_ = false;
  bool resolution_raised_ = false;
  // Set by a tick whose write failed: later ticks send nothing until the next start.
  std::atomic<bool> send_failed_{false};
  const base::Clock& clock_;
  PacketSink& sink_;
  // When the peer last took bytes, or nothing waited for it (timer thread only).
  int64_t last_progress_ns_ = 0;
  uint64_t written_ = 0;       // bytes the system took since the start
  uint64_t acknowledged_ = 0;  // of them, what a stream peer acknowledged

  CIpSocket connection_;
  CIpSocket accepted_;
  std::mutex accepted_mutex_;  // the accepted socket is made by the thread, shut down by stop
  std::atomic<bool> stopping_{false};
  bool overflow_reported_ = false;
  mutable std::mutex peer_mutex_;  // the receiving thread sets the peer, the control reads it
  std::optional<IpAddress> peer_;
  std::optional<std::vector<IpAddress>> allowed_;
};

}  // namespace video
