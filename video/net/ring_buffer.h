#pragma once
// The byte ring of a ConstantRate control. It hands out contiguous room for whole blocks
// (a reservation never splits) and holds its data in at most two contiguous pieces: the upper
// piece from the read position to the upper end and, once the writer has wrapped, the lower
// piece from the start of the memory to just before the write position. Bytes left free at
// the top when the writer wraps stay unused until the reader has passed them.
//
// Thread: one producer (Reserve, Commit) and one consumer (FirstPiece, Consume). Commit,
// Consume, Resize, Clear and the piece queries take the lock; the lock is re-entrant, so a
// producer holds it from Reserve through Commit (lock()/unlock()), which keeps Consume of the
// last bytes, Clear and Resize from moving the write position under an outstanding
// reservation. FirstPiece reads without the lock; positions are atomic so that is safe.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <mutex>

namespace video {

class CRingBuffer {
 public:
  struct Piece {
    uint8_t* data;
    uint32_t size;
  };

  CRingBuffer() = default;
  ~CRingBuffer();
  CRingBuffer(const CRingBuffer&) = delete;
  CRingBuffer& operator=(const CRingBuffer&) = delete;

  // New memory of n bytes; everything buffered is dropped. Throws std::bad_alloc, leaving
  // the buffer unchanged, when the memory cannot be had.
  void Resize(uint32_t n);
  // Empties the buffer, keeping its memory.
  void Clear();
  // Contiguous room for n bytes at the write position or, when the top has no room, at the
  // start; null when there is none. Nothing is taken until Commit.
  uint8_t* Reserve(uint32_t n);
  // Adds n bytes written into the latest reservation.
  void Commit(uint32_t n);
  // The upper piece (null, 0 when empty).
  Piece FirstPiece() const;
  // Forgets the first n bytes. Refused (false, nothing changes) when fewer are buffered.
  bool Consume(uint32_t n);
  // Fill level in whole percent, 0 to 100.
  int FilledPercent() const;

  // The two pieces as the application sees them (data1/size1, data2/size2).
  uint8_t* Data1() const;
  uint32_t Size1() const;
  uint8_t* Data2() const;
  uint32_t Size2() const;

  uint32_t capacity() const { return capacity_.load(); }
  int32_t total() const { return total_.load(); }
  uint8_t* start() const { return reinterpret_cast<uint8_t*>(start_.load()); }

  // The buffer's lock (BasicLockable, re-entrant).
  void lock() { mutex_.lock(); }
  void unlock() { mutex_.unlock(); }

 private:
  // Addresses as unsigned numbers; a read position of 0 means empty.
  std::atomic<std::uintptr_t> write_{0};
  std::atomic<std::uintptr_t> read_{0};
  std::atomic<std::uintptr_t> upper_{0};
  std::atomic<std::uintptr_t> start_{0};
  std::atomic<std::uintptr_t> last_{0};
  mutable std::recursive_mutex mutex_;
  std::uintptr_t saved_write_ = 0;
  bool wrap_pending_ = false;
  std::atomic<uint32_t> capacity_{0};
  std::atomic<int32_t> total_{0};
  // Pages straight from the system: only those ever written become resident, so a buffer
  // that waits unused (a sending control whose bytes are all shared) costs no memory.
  uint8_t* memory_ = nullptr;
  std::size_t mapped_ = 0;
};

}  // namespace video
