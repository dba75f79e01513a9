#include "net/rate_engine.h"

#include <poll.h>
#include <sys/socket.h>
#include <algorithm>
#include <cerrno>
#include <chrono>
#include <limits>
#include <thread>

#include "timer/multimedia_timer.h"

namespace video {

namespace {

// Ticks of every engine of the process are handled one at a time.
std::atomic<bool> tick_busy{false};

// How long the receiving thread pauses between tries while the buffer has no room.
constexpr auto kRoomRetry = std::chrono::milliseconds(1);

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

CRateEngine::CRateEngine(const base::Clock& clock, PacketSink* sink)
    : clock_(clock), sink_(sink ? *sink : connection_), last_progress_ns_(clock.NowNs()) {
  finest_period_ = kit::MultimediaTimer::Instance().DevCaps().period_min;
  Configure();
}

CRateEngine::~CRateEngine() {
  StopTimer();
  StopThread();
  if (resolution_raised_) kit::MultimediaTimer::Instance().EndPeriod(finest_period_);
}

bool CRateEngine::SetDataRate(uint32_t rate) {
  if (rate == 0 || block_size_ == 0) return false;
  data_rate_ = rate;
  return Reconfigure();
}

bool CRateEngine::SetBlockSize(uint32_t size) {
  if (size == 0) return false;
  block_size_ = size;
  if (data_rate_ == 0) return false;
  return Reconfigure();
}

void CRateEngine::Configure() {
  pacer_.Configure(data_rate_, block_size_);
  period_ = pacer_.period_ms();
}

// The pacer belongs to the ticks while the timer runs, so it changes only between timers.
bool CRateEngine::Reconfigure() {
  if (!timer_running_) {
    Configure();
    return true;
  }
  if (!StopTimer()) return false;
  Configure();
  return StartTimer();
}

bool CRateEngine::StartTimer() {
  if (timer_running_ || period_ == 0) return false;
  auto& timer = kit::MultimediaTimer::Instance();
  // Raised once per engine and given back at destruction; the timer counts the raises, so the
  // resolution holds while any engine that has sent is alive.
  if (!resolution_raised_ && timer.BeginPeriod(finest_period_)) resolution_raised_ = true;
  send_failed_ = false;
  pacer_.Reset();
  last_progress_ns_ = clock_.NowNs();
  written_ = acknowledged_ = 0;
  uint32_t id =
      timer.SetEvent(period_, 0, &CRateEngine::TickCallback, reinterpret_cast<std::intptr_t>(this));
  if (id == 0) return false;
  timer_id_ = id;
  timer_running_ = true;
  return true;
}

bool CRateEngine::StopTimer() {
  if (!timer_running_) return true;
  if (!kit::MultimediaTimer::Instance().KillEvent(timer_id_)) return false;
  timer_running_ = false;
  return true;
}

void CRateEngine::Kick() {
  if (timer_running_) kit::MultimediaTimer::Instance().Trigger(timer_id_);
}

void CRateEngine::TickCallback(uint32_t timer_id, std::intptr_t user) {
  auto* engine = reinterpret_cast<CRateEngine*>(user);
  engine->ticking_timer_ = timer_id;
  engine->OnTick();
}

void CRateEngine::OnTick() {
  if (send_failed_ || !buffer_) return;
  if (tick_busy.exchange(true)) return;
  const int64_t now_ns = clock_.NowNs();
  SendPlan plan(pacer_, *buffer_, frames_, block_size_, now_ns);
  bool failed = !WriteDue(plan);
  if (!failed) TriggerEarly(plan);
  if (Stalled(now_ns, plan.idle(), plan.wrote()) && !failed) {
    // A receiver that takes nothing any more is treated as gone, and told so at once.
    sink_.ResetOnClose();
    failed = true;
  }
  if (failed) {
    send_failed_ = true;
    OnDisconnect();
  }
  tick_busy = false;
}

bool CRateEngine::WriteDue(SendPlan& plan) {
  // Never waits: a full socket takes 0 bytes now and the rest stays buffered.
  for (SendPlan::Write write = plan.Next(); write.size > 0; write = plan.Next()) {
    const int taken = sink_.Put(write.data, write.size);
    if (taken < 0) {
      plan.Stop();
      return false;
    }
    written_ += static_cast<uint32_t>(taken);
    plan.Taken(static_cast<uint32_t>(taken));
  }
  return true;
}

// The end of a frame need not wait for the next tick either: an extra tick comes as soon as
// the bucket holds it, when that is before the next tick of the grid.
void CRateEngine::TriggerEarly(const SendPlan& plan) {
  if (ticking_timer_ == 0) return;
  const int64_t wait = plan.NsUntilNext();
  if (wait >= 0 && wait < int64_t{period_} * 1'000'000)
    kit::MultimediaTimer::Instance().TriggerIn(ticking_timer_, wait);
}

// A stream peer shows that it takes bytes by acknowledging them; what the system merely queued
// for it says nothing (its buffers hold megabytes). A datagram peer cannot show it.
bool CRateEngine::Stalled(int64_t now_ns, bool idle, bool wrote) {
  bool progress = idle || wrote;
  const int queued = sink_.AwaitingAcknowledgement();
  if (queued >= 0) {
    const uint64_t acknowledged = written_ - static_cast<uint64_t>(queued);
    progress = acknowledged != acknowledged_ || (idle && queued == 0);
    acknowledged_ = acknowledged;
  }
  if (progress) {
    last_progress_ns_ = now_ns;
    return false;
  }
  return now_ns - last_progress_ns_ >= std::chrono::nanoseconds(kStallLimit).count();
}

bool CRateEngine::StartThread() {
  stopping_ = false;
  overflow_reported_ = false;
  return Start();
}

void CRateEngine::RequestStop() {
  if (buffer_) {
    // Under the buffer's lock: the thread commits only while holding it and checks the flag
    // first, so nothing is committed once this returns.
    std::lock_guard lock(*buffer_);
    stopping_ = true;
  } else {
    stopping_ = true;
  }
  connection_.Shutdown();
  std::lock_guard lock(accepted_mutex_);
  accepted_.Shutdown();
}

void CRateEngine::StopThread() {
  if (!HasThread()) return;
  RequestStop();
  Join();
}

std::optional<IpAddress> CRateEngine::peer_address() const {
  std::lock_guard lock(peer_mutex_);
  return peer_;
}

void CRateEngine::SetPeer(const IpAddress& address) {
  std::lock_guard lock(peer_mutex_);
  peer_ = address;
}

bool CRateEngine::Allowed(const IpAddress& address) const {
  return !allowed_ || std::find(allowed_->begin(), allowed_->end(), address) != allowed_->end();
}

void CRateEngine::Run() {
  if (!buffer_) return;
  if (connection_.type() == CIpSocket::kStream) {
    RunStream();
  } else {
    RunDatagram();
  }
}

bool CRateEngine::WaitReadable(const CIpSocket& socket) {
  pollfd fd{socket.handle(), POLLIN, 0};
  for (;;) {
    if (stopping_) return false;
    int ready = ::poll(&fd, 1, -1);
    if (ready > 0) return true;
    if (ready < 0 && errno != EINTR) return false;
  }
}

uint8_t* CRateEngine::ReserveBlock(std::unique_lock<CRingBuffer>& buffer_lock, uint32_t block) {
  uint8_t* room = buffer_->Reserve(block);
  if (room) return room;
  // Full: the lock goes first, so the application can take data while the overflow is
  // reported and this thread waits.
  buffer_lock.unlock();
  if (!overflow_reported_) {
    overflow_reported_ = true;
    OnOverflow();
  }
  std::this_thread::sleep_for(kRoomRetry);
  return nullptr;
}

// One connection at a time: its bytes are read into the buffer until the peer closes, then
// the next waiting connection is accepted. Ends when accepting fails (also on stop).
void CRateEngine::RunStream() {
  while (!stopping_) {
    CIpSocket incoming = connection_.Accept();
    if (incoming.IsInvalid()) return;
    if (!Allowed(incoming.PeerAddress())) continue;  // not the server asked: closed unread
    {
      std::lock_guard lock(accepted_mutex_);
      if (stopping_) return;
      accepted_ = std::move(incoming);
    }
    for (;;) {
      if (!WaitReadable(accepted_)) return;
      std::unique_lock buffer_lock(*buffer_);
      if (stopping_) return;
      const uint32_t block = block_size_;
      uint8_t* room = ReserveBlock(buffer_lock, block);
      if (!room) continue;
      // The lock is held from Reserve to Commit, so the application's Taken or ClearBuffer
      // can never move the write position under this reservation; the read does not block.
      int n = accepted_.Read(room, static_cast<int>(block), MSG_DONTWAIT);
      if (n < 0 && WouldBlock(accepted_.LastError())) continue;
      if (n <= 0) {
        buffer_lock.unlock();
        std::lock_guard lock(accepted_mutex_);
        accepted_.Close();
        break;
      }
      overflow_reported_ = false;
      SetPeer(accepted_.PeerAddress());
      buffer_->Commit(static_cast<uint32_t>(n));
      buffer_lock.unlock();
      OnReceive(room, static_cast<uint32_t>(n));
      if (stopping_) return;
    }
  }
}

// Every datagram is appended in arrival order. One longer than the block size is lost, as
// the receive reports it too long (a receiver needs a block size at least its sender's).
void CRateEngine::RunDatagram() {
  for (;;) {
    overflow_reported_ = false;
    for (;;) {
      if (!WaitReadable(connection_)) return;
      std::unique_lock buffer_lock(*buffer_);
      if (stopping_) return;
      const uint32_t block = block_size_;
      uint8_t* room = ReserveBlock(buffer_lock, block);
      if (!room) continue;
      IpAddress source;
      int n =
          connection_.ReceiveFrom(room, static_cast<int>(block), &source, MSG_DONTWAIT | MSG_TRUNC);
      if (n < 0 && WouldBlock(connection_.LastError())) continue;
      if (n < 0 || static_cast<uint32_t>(n) > block) break;  // failed: reservation abandoned
      if (!Allowed(source)) break;  // from a host nobody asked: dropped the same way
      SetPeer(source);
      buffer_->Commit(static_cast<uint32_t>(n));
      buffer_lock.unlock();
      OnReceive(room, static_cast<uint32_t>(n));
      break;
    }
    if (stopping_) return;
  }
}

}  // namespace video
