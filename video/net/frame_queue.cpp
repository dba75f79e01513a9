#include "net/frame_queue.h"

namespace video {

bool FrameQueue::Push(SharedBytes bytes) {
  std::lock_guard lock(mutex_);
  const bool was_empty = entries_.empty();
  if (!bytes || bytes->empty()) return was_empty;
  total_ += bytes->size();
  entries_.push_back({std::move(bytes), 0});
  return was_empty;
}

FrameQueue::Piece FrameQueue::Front() const {
  std::lock_guard lock(mutex_);
  if (entries_.empty()) return {};
  const Entry& first = entries_.front();
  return {first.bytes, first.bytes->data() + first.offset,
          static_cast<uint32_t>(first.bytes->size() - first.offset)};
}

void FrameQueue::Consume(const Piece& piece, uint32_t n) {
  std::lock_guard lock(mutex_);
  if (entries_.empty() || entries_.front().bytes != piece.bytes) return;
  Entry& first = entries_.front();
  const auto rest = static_cast<uint32_t>(first.bytes->size() - first.offset);
  n = n < rest ? n : rest;
  first.offset += n;
  total_ -= n;
  if (first.offset == first.bytes->size()) entries_.pop_front();
}

void FrameQueue::Clear() {
  std::lock_guard lock(mutex_);
  entries_.clear();
  total_ = 0;
}

}  // namespace video
