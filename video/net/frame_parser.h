#pragma once
// The receiving half of the framed stream: a push parser that does no I/O. It is handed the
// bytes a receiver holds, in up to two pieces (the two halves of a ring buffer), parses them as
// one sequence, reports each complete frame or each frame cut short by the next marker, and
// returns how many bytes it used. The caller drops exactly that many from the front of its
// buffer and presents the rest again, with new bytes behind it, on the next call.
//
// Phase, match counter and the frame being read survive between calls, so a frame may arrive
// over any number of calls. A frame handed to OnFrame lies in the parser's frame buffer and is
// valid until the next Receive or the parser's destruction.
//
// Thread: one thread at a time; the parser has no locks.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>

namespace video {

class FrameParser {
 public:
  class Sink {
   public:
    // bmph points at the frame's bitmap header, data at its size data bytes; both lie inside
    // the received payload.
    virtual void OnFrame(const uint8_t* bmph, const uint8_t* data, int32_t size) = 0;
    // A frame was dropped: a marker showed up inside it, or its header does not describe a
    // frame the chain can take (AcceptableFrame) with the bytes the frame holds.
    virtual void FrameLost() = 0;

   protected:
    ~Sink() = default;
  };

  enum class Phase { kSearching, kReadingLength, kReadingBody };

  FrameParser() = default;
  FrameParser(const FrameParser&) = delete;
  FrameParser& operator=(const FrameParser&) = delete;

  // Parses all of piece1, then all of piece2. Returns the bytes used: everything passed over,
  // including markers, length fields, stuffing bytes and skipped bytes. Fewer than four bytes
  // after a marker are left unused until more have arrived.
  size_t Receive(std::span<const uint8_t> piece1, std::span<const uint8_t> piece2, Sink& sink);

  Phase phase() const { return phase_; }
  uint32_t capacity() const { return capacity_; }

 private:
  // Each takes the contiguous bytes [p, end) and returns where it stopped.
  const uint8_t* Search(const uint8_t* p, const uint8_t* end);
  const uint8_t* ReadBody(const uint8_t* p, const uint8_t* end, Sink& sink);
  void StartBody(uint32_t length);
  void CompleteFrame(Sink& sink);

  std::unique_ptr<uint8_t[]> buffer_;
  uint32_t capacity_ = 0;
  uint32_t length_ = 0;     // payload length of the frame being read
  uint32_t write_pos_ = 0;  // where its next payload byte goes
  uint32_t remaining_ = 0;  // payload bytes still expected
  Phase phase_ = Phase::kSearching;
  int match_ = 0;  // bytes of the marker prefix matched so far, 0 to 4
};

}  // namespace video
