#pragma once
// A zero-filled block of bytes that takes memory only as it is written: the system hands out
// large blocks as untouched pages, so a picture buffer set up for a frame that then fails to
// decode costs nothing, however large its header said the picture was.
//
// Thread: one thread at a time.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <memory>
#include <utility>

namespace video {

class ZeroedBuffer {
 public:
  ZeroedBuffer() = default;
  ZeroedBuffer(ZeroedBuffer&& other) noexcept { *this = std::move(other); }
  ZeroedBuffer& operator=(ZeroedBuffer&& other) noexcept {
    block_ = std::move(other.block_);
    size_ = std::exchange(other.size_, 0);
    return *this;
  }

  // libswscale stores whole 8-byte words and runs a few bytes past the last row it writes.
  static constexpr size_t kTail = 64;

  // `size` zero bytes (and kTail more behind them) in place of the old block; false (and
  // empty) when there is no memory.
  bool Assign(size_t size) {
    block_.reset(size ? static_cast<uint8_t*>(std::calloc(size + kTail, 1)) : nullptr);
    size_ = block_ ? size : 0;
    return block_ || size == 0;
  }
  void Reset() { Assign(0); }

  uint8_t* data() const { return block_.get(); }
  size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

 private:
  struct Free {
    void operator()(uint8_t* p) const { std::free(p); }
  };
  std::unique_ptr<uint8_t, Free> block_;
  size_t size_ = 0;
};

}  // namespace video
