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

int64_t SteadyNowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool WouldBlock(int error) {
  return error == EAGAIN || error == EWOULDBLOCK;
}

}  // namespace

CRateEngine::CRateEngine() {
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
  last_progress_ = std::chrono::steady_clock::now();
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
  OnTickAt(SteadyNowNs());
}

void CRateEngine::OnTickAt(int64_t now_ns) {
  if (send_failed_ || !buffer_) return;
  if (tick_busy.exchange(true)) return;
  const uint32_t n = block_size_;
  uint64_t budget = pacer_.Allowance(now_ns);
  bool socket_full = false;
  const bool empty = buffer_->total() == 0 && (!frames_ || frames_->empty());
  bool failed = false;
  bool wrote = false;
  // Never waits: a full socket takes 0 bytes now and the rest stays buffered.
  auto put = [&](const uint8_t* data, uint32_t size) -> uint32_t {
    int written = connection_.Write(data, static_cast<int>(size), MSG_DONTWAIT);
    if (written < 0 && WouldBlock(connection_.LastError())) written = 0;
    if (written < 0) {
      failed = true;
      return 0;
    }
    wrote = wrote || written > 0;
    written_ += static_cast<uint32_t>(written);
    pacer_.Spend(static_cast<uint32_t>(written));
    budget -= static_cast<uint32_t>(written);
    return static_cast<uint32_t>(written);
  };
  auto write = [&](const uint8_t* data, uint32_t size) -> uint32_t {
    const uint32_t written = put(data, size);
    buffer_->Consume(written);
    return written;
  };
  // Blocks of at most a block's bytes while the bucket holds some; one that runs over the
  // top of the memory goes out as two writes.
  while (budget > 0 && !failed) {
    CRingBuffer::Piece piece = buffer_->FirstPiece();
    if (piece.size == 0 || piece.data == nullptr) break;
    const auto block = static_cast<uint32_t>(std::min<uint64_t>(n, budget));
    if (block <= piece.size) {
      if (write(piece.data, block) < block) {
        socket_full = true;  // the rest waits for a later tick
        break;
      }
      continue;
    }
    // Only after the whole first piece: a datagram must not overtake the one refused.
    if (write(piece.data, piece.size) < piece.size || failed) {
      socket_full = true;
      break;
    }
    const uint32_t rest_of_block = block - piece.size;
    CRingBuffer::Piece second = buffer_->FirstPiece();
    // Fewer bytes below than the block still wants: they wait for the next tick.
    if (second.data == nullptr || second.size < rest_of_block) break;
    if (write(second.data, rest_of_block) < rest_of_block) {
      socket_full = true;
      break;
    }
  }
  // The shared blocks follow the ring's bytes. A block's piece of up to a block's bytes leaves
  // whole once the bucket holds it: its last byte leaves no later than in parts, and a frame
  // is one datagram instead of two.
  while (frames_ && budget > 0 && !failed && !socket_full && buffer_->total() == 0) {
    FrameQueue::Piece piece = frames_->Front();
    if (piece.size == 0) break;
    const uint32_t want = std::min(piece.size, n);
    if (budget < want) break;
    const uint32_t written = put(piece.data, want);
    frames_->Consume(piece, written);
    if (written < want) socket_full = true;
  }
  // The end of a frame need not wait for the next tick either: an extra tick comes as soon as
  // the bucket holds it, when that is before the next tick of the grid.
  if (!failed && !socket_full && ticking_timer_ != 0) {
    uint64_t next = std::min<uint64_t>(std::max(buffer_->total(), 0), n);
    if (next == 0 && frames_) next = std::min<uint64_t>(frames_->Front().size, n);
    if (next > 0) {
      const int64_t wait = pacer_.NsUntil(next);
      if (wait < int64_t{period_} * 1'000'000)
        kit::MultimediaTimer::Instance().TriggerIn(ticking_timer_, wait);
    }
  }
  // A stream peer shows that it takes bytes by acknowledging them; what the system merely
  // queued for it says nothing (its buffers hold megabytes). A datagram peer cannot show it.
  bool progress = empty || wrote;
  if (connection_.type() == CIpSocket::kStream) {
    const int queued = connection_.Unacknowledged();
    if (queued >= 0) {
      const uint64_t acknowledged = written_ - static_cast<uint64_t>(queued);
      progress = acknowledged != acknowledged_ || (empty && queued == 0);
      acknowledged_ = acknowledged;
    }
  }
  const auto now = std::chrono::steady_clock::now();
  if (progress) {
    last_progress_ = now;
  } else if (!failed && now - last_progress_ >= kStallLimit) {
    // A receiver that takes nothing any more is treated as gone, and told so at once.
    connection_.ResetOnClose();
    failed = true;
  }
  if (failed) {
    send_failed_ = true;
    OnDisconnect();
  }
  tick_busy = false;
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
