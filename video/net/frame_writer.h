#pragma once
// The sending half of the framed stream: marker, little-endian payload length, then the
// header and data with a stuffing byte after every marker prefix. Nothing is copied; every
// chunk handed to the sink points into the caller's memory or at library constants, and is
// valid only during the sink call (the length bytes are a local).
//
// Thread: any; a FrameWriter call holds no state between frames.

#include <cstdint>
#include <vector>

namespace video {

class FrameWriter {
 public:
  class Sink {
   public:
    virtual void Chunk(const uint8_t* data, int32_t size) = 0;

   protected:
    ~Sink() = default;
  };

  // Emits one frame whose payload is header_size bytes at header followed by data_size bytes
  // at data. The marker counter runs across both runs, so a prefix that starts in the header
  // and ends in the data is stuffed too.
  static void Write(const uint8_t* header, uint32_t header_size, const uint8_t* data,
                    uint32_t data_size, Sink& sink);
  // The same frame as one block of exactly its size.
  static std::vector<uint8_t> Framed(const uint8_t* header, uint32_t header_size,
                                     const uint8_t* data, uint32_t data_size);

 private:
  static void WriteStuffed(const uint8_t* run, uint32_t size, int& match, Sink& sink);
};

}  // namespace video
