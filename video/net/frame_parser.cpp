#include "net/frame_parser.h"

#include <algorithm>
#include <cstring>

#include "frame/frame_rules.h"
#include "net/frame_marker.h"
#include "net/prefix_copy.h"

namespace video {

size_t FrameParser::Receive(std::span<const uint8_t> piece1, std::span<const uint8_t> piece2,
                            Sink& sink) {
  const size_t total = piece1.size() + piece2.size();
  const uint8_t* p = piece1.data();
  const uint8_t* end = p + piece1.size();
  bool on_second = false;
  auto left = [&] { return size_t(end - p) + (on_second ? 0 : piece2.size()); };
  auto next_piece = [&] {
    if (on_second || piece2.empty()) return false;
    on_second = true;
    p = piece2.data();
    end = p + piece2.size();
    return true;
  };

  for (;;) {
    if (p == end && !next_piece()) break;
    if (phase_ == Phase::kSearching) {
      p = Search(p, end);
    } else if (phase_ == Phase::kReadingLength) {
      if (left() < 4) break;
      // The counter is 0 after a marker, so it can reach 4 no sooner than the fourth length
      // byte: no deciding byte falls inside the length field and its four bytes are taken as
      // they are. The counter still runs over them in case the length is refused.
      uint32_t length = 0;
      for (int i = 0; i < 4; ++i) {
        if (p == end) next_piece();
        const uint8_t b = *p++;
        length |= uint32_t(b) << (8 * i);
        match_ = NextMarkerMatch(match_, b);
      }
      if (length == 0 || length > kMaxFrameLength) {
        phase_ = Phase::kSearching;
      } else {
        StartBody(length);
      }
    } else {
      p = ReadBody(p, end, sink);
    }
  }
  return total - left();
}

const uint8_t* FrameParser::Search(const uint8_t* p, const uint8_t* end) {
  while (p < end) {
    if (match_ == kFrameMarkerPrefix) {
      // The deciding byte: 00 completes a marker, anything else is a stuffing byte.
      const uint8_t b = *p++;
      match_ = 0;
      if (b == kFrameMarker[4]) {
        phase_ = Phase::kReadingLength;
        return p;
      }
      continue;
    }
    if (match_ == 0) {
      p = static_cast<const uint8_t*>(std::memchr(p, kFrameMarker[0], size_t(end - p)));
      if (!p) return end;
    }
    match_ = NextMarkerMatch(match_, *p++);
  }
  return p;
}

void FrameParser::StartBody(uint32_t length) {
  if (capacity_ < length) {
    buffer_.reset();
    buffer_.reset(new uint8_t[length]);
    capacity_ = length;
  }
  length_ = length;
  write_pos_ = 0;
  remaining_ = length;
  phase_ = Phase::kReadingBody;
}

const uint8_t* FrameParser::ReadBody(const uint8_t* p, const uint8_t* end, Sink& sink) {
  uint8_t* const buffer = buffer_.get();
  while (p < end) {
    if (match_ == kFrameMarkerPrefix) {
      const uint8_t b = *p++;
      match_ = 0;
      if (b == kFrameMarker[4]) {
        // The next frame began inside this one.
        phase_ = Phase::kReadingLength;
        sink.FrameLost();
        return p;
      }
      continue;  // a stuffing byte: used, not stored
    }
    if (match_ == 0) {
      // Copy the run up to the next possible prefix (or the frame's end) in one go.
      const size_t window = std::min<size_t>(size_t(end - p), remaining_);
      const size_t run = CopyUntilPrefix(p, buffer + write_pos_, window);
      p += run;
      write_pos_ += uint32_t(run);
      remaining_ -= uint32_t(run);
      if (remaining_ == 0) {
        CompleteFrame(sink);
        return p;
      }
      if (p == end) return p;
      // A whole prefix here (the common case: stuffed payload) is taken in one step.
      if (remaining_ >= 4 && end - p >= 5 && std::memcmp(p, kFrameMarker, 4) == 0) {
        std::memcpy(buffer + write_pos_, p, 4);
        p += 4;
        write_pos_ += 4;
        remaining_ -= 4;
        match_ = kFrameMarkerPrefix;
        if (remaining_ == 0) {
          CompleteFrame(sink);
          return p;
        }
        if (*p != kFrameMarker[4]) {  // the stuffing byte behind it
          ++p;
          match_ = 0;
        }
        continue;
      }
    }
    const uint8_t b = *p++;
    buffer[write_pos_++] = b;
    --remaining_;
    match_ = NextMarkerMatch(match_, b);
    if (remaining_ == 0) {
      // A stuffing byte right behind the last payload byte is used by Search, in this call
      // when it is here, else at the start of the next.
      CompleteFrame(sink);
      return p;
    }
  }
  return p;
}

void FrameParser::CompleteFrame(Sink& sink) {
  phase_ = Phase::kSearching;
  const uint8_t* const frame = buffer_.get();
  // Hand out only a frame the rest of the chain can take, whose data fill the payload exactly:
  // a header claiming more (a 49-byte frame of 65536 x 65536 pixels) never gets further.
  if (length_ >= sizeof(BitmapInfoHeader)) {
    BitmapInfoHeader h;
    std::memcpy(&h, frame, sizeof h);
    const uint64_t header_size = uint64_t(h.biSize) + 4 * uint64_t(h.biClrUsed);
    if (header_size <= length_ && AcceptableFrame(h, length_ - header_size)) {
      sink.OnFrame(frame, frame + header_size, int32_t(length_ - header_size));
      return;
    }
  }
  sink.FrameLost();
}

}  // namespace video
