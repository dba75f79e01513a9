#include "net/ring_buffer.h"

#include <sys/mman.h>
#include <new>

namespace video {

CRingBuffer::~CRingBuffer() {
  if (memory_) ::munmap(memory_, mapped_);
}

void CRingBuffer::Resize(uint32_t n) {
  // The new memory is had before the old goes, so a failed allocation leaves the buffer as it
  // was. Only committed bytes are ever read.
  const std::size_t length = n == 0 ? 1 : n;
  void* memory =
      ::mmap(nullptr, length, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  std::lock_guard lock(mutex_);
  if (memory_) ::munmap(memory_, mapped_);
  memory_ = static_cast<uint8_t*>(memory);
  mapped_ = length;
  auto start = reinterpret_cast<std::uintptr_t>(memory_);
  capacity_ = n;
  start_ = start;
  last_ = start + n - 1;
  write_ = start;
  read_ = 0;
  wrap_pending_ = false;
  total_ = 0;
}

void CRingBuffer::Clear() {
  std::lock_guard lock(mutex_);
  write_ = start_.load();
  last_ = start_ + capacity_ - 1;
  read_ = 0;
  wrap_pending_ = false;
  total_ = 0;
}

uint8_t* CRingBuffer::Reserve(uint32_t n) {
  std::uintptr_t write = write_, read = read_, start = start_;
  if (n > capacity_ || start == 0) return nullptr;
  if (write == read) return nullptr;  // full
  if (read == 0) return reinterpret_cast<uint8_t*>(start);
  if (wrap_pending_) {  // an earlier reservation at the start was never committed
    wrap_pending_ = false;
    write = saved_write_;
    write_ = write;
  }
  if (write < read) return read - write >= n ? reinterpret_cast<uint8_t*>(write) : nullptr;
  if (last_ - write + 1 >= n) return reinterpret_cast<uint8_t*>(write);
  if (read - start >= n) {
    saved_write_ = write;
    wrap_pending_ = true;
    write_ = start;
    return reinterpret_cast<uint8_t*>(start);
  }
  return nullptr;
}

void CRingBuffer::Commit(uint32_t n) {
  if (n == 0) return;
  std::lock_guard lock(mutex_);
  std::uintptr_t write = write_ + n;
  std::uintptr_t read = read_;
  total_ += static_cast<int32_t>(n);
  // The upper end is published before the read position, so a reader that sees the read
  // position also sees the piece it starts.
  if (write > read) upper_ = write - 1;
  if (read == 0) read_ = start_.load();
  if (write > last_) write = start_;
  write_ = write;
  wrap_pending_ = false;
}

CRingBuffer::Piece CRingBuffer::FirstPiece() const {
  std::uintptr_t read = read_;
  if (read == 0) return {nullptr, 0};
  return {reinterpret_cast<uint8_t*>(read), static_cast<uint32_t>(upper_ - read + 1)};
}

bool CRingBuffer::Consume(uint32_t n) {
  if (n == 0) return true;
  std::lock_guard lock(mutex_);
  if (n > static_cast<uint32_t>(total_.load())) return false;
  std::uintptr_t read = read_ + n;
  total_ -= static_cast<int32_t>(n);
  std::uintptr_t upper = upper_, write = write_, start = start_;
  if (read > upper) {
    if (write > start && total_ != 0) {  // on into the lower piece
      upper_ = write - 1;
      read_ = start + (read - upper - 1);
    } else {
      read_ = 0;
      write_ = start;
    }
  } else {
    read_ = read;
  }
  return true;
}

int CRingBuffer::FilledPercent() const {
  uint32_t capacity = capacity_;
  if (capacity == 0) return 0;
  return static_cast<int>(static_cast<double>(total_) / capacity * 100);
}

uint8_t* CRingBuffer::Data1() const {
  std::lock_guard lock(mutex_);
  return reinterpret_cast<uint8_t*>(read_.load());
}

uint32_t CRingBuffer::Size1() const {
  std::lock_guard lock(mutex_);
  return FirstPiece().size;
}

uint8_t* CRingBuffer::Data2() const {
  std::lock_guard lock(mutex_);
  return read_ < write_ ? nullptr : reinterpret_cast<uint8_t*>(start_.load());
}

uint32_t CRingBuffer::Size2() const {
  std::lock_guard lock(mutex_);
  return read_ < write_ ? 0 : static_cast<uint32_t>(write_ - start_);
}

}  // namespace video
