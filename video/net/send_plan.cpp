#include "net/send_plan.h"

#include <algorithm>

namespace video {

SendPlan::SendPlan(Pacer& pacer, CRingBuffer& ring, FrameQueue* frames, uint32_t block,
                   int64_t now_ns)
    : pacer_(pacer),
      ring_(ring),
      frames_(frames),
      block_(block),
      budget_(pacer.Allowance(now_ns)),
      idle_(ring.total() == 0 && (!frames || frames->empty())) {}

SendPlan::Write SendPlan::Next() {
  switch (phase_) {
    case Phase::kRing:
      return NextOfRing();
    case Phase::kRingWrap:
      return NextOfRingWrap();
    case Phase::kFrames:
      return NextOfFrames();
    case Phase::kDone:
      break;
  }
  return {};
}

SendPlan::Write SendPlan::NextOfRing() {
  if (budget_ == 0) {
    phase_ = Phase::kDone;
    return {};
  }
  const CRingBuffer::Piece piece = ring_.FirstPiece();
  if (piece.size == 0 || piece.data == nullptr) {
    phase_ = Phase::kFrames;
    return NextOfFrames();
  }
  const auto block = static_cast<uint32_t>(std::min<uint64_t>(block_, budget_));
  pending_source_ = Source::kRing;
  if (block <= piece.size) {
    after_pending_ = Phase::kRing;
    return pending_ = {piece.data, block};
  }
  // Only after the whole upper piece: a datagram must not overtake the one refused.
  wrap_rest_ = block - piece.size;
  after_pending_ = Phase::kRingWrap;
  return pending_ = {piece.data, piece.size};
}

SendPlan::Write SendPlan::NextOfRingWrap() {
  const CRingBuffer::Piece lower = ring_.FirstPiece();
  // Fewer bytes below than the block still wants: they wait for the next tick (and so does
  // the queue behind them).
  if (lower.data == nullptr || lower.size < wrap_rest_) {
    phase_ = Phase::kFrames;
    return NextOfFrames();
  }
  pending_source_ = Source::kRing;
  after_pending_ = Phase::kRing;
  return pending_ = {lower.data, wrap_rest_};
}

// A shared block's piece of up to a block's bytes leaves whole once the bucket holds it: its
// last byte leaves no later than in parts, and a frame is one datagram instead of two.
SendPlan::Write SendPlan::NextOfFrames() {
  if (!frames_ || budget_ == 0 || ring_.total() != 0) {
    phase_ = Phase::kDone;
    return {};
  }
  FrameQueue::Piece piece = frames_->Front();
  const uint32_t want = std::min(piece.size, block_);
  if (want == 0 || budget_ < want) {
    phase_ = Phase::kDone;
    return {};
  }
  frame_piece_ = std::move(piece);
  pending_source_ = Source::kFrames;
  after_pending_ = Phase::kFrames;
  return pending_ = {frame_piece_.data, want};
}

void SendPlan::Taken(uint32_t n) {
  pacer_.Spend(n);
  budget_ -= n;
  wrote_ = wrote_ || n > 0;
  if (pending_source_ == Source::kRing) {
    ring_.Consume(n);
  } else {
    frames_->Consume(frame_piece_, n);
    frame_piece_ = {};
  }
  if (n < pending_.size) {
    full_ = true;  // the rest waits for a later tick
    phase_ = Phase::kDone;
  } else {
    phase_ = after_pending_;
  }
  pending_ = {};
}

int64_t SendPlan::NsUntilNext() const {
  if (full_) return -1;
  uint64_t next = std::min<uint64_t>(std::max(ring_.total(), 0), block_);
  if (next == 0 && frames_) next = std::min<uint64_t>(frames_->Front().size, block_);
  if (next == 0) return -1;
  return pacer_.NsUntil(next);
}

}  // namespace video
