#pragma once
// A plain HTTP reader of a multipart/x-mixed-replace JPEG stream, as a player reads the
// proxy's /stream.mjpg: one blocking socket on loopback, the response head, then one picture
// per part. Also the stamp of the test pattern read back from a JPEG picture.
//
// Thread: the thread that uses it.

#include <chrono>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "video/frame_stamp.h"

namespace e2e {

class MjpegReader {
 public:
  // Connects to 127.0.0.1:`port` and asks for `path`; `receive_buffer` bytes of socket buffer
  // when above 0 (a slow reader).
  MjpegReader(int port, const std::string& path, int receive_buffer = 0);
  ~MjpegReader();
  MjpegReader(const MjpegReader&) = delete;
  MjpegReader& operator=(const MjpegReader&) = delete;

  bool connected() const { return fd_ >= 0; }
  // Reads the response head: its status line and header lines (without the blank line).
  std::optional<std::vector<std::string>> Head(std::chrono::milliseconds limit);
  // The value of header `name` in `head` (case-insensitive name), or empty.
  static std::string Header(const std::vector<std::string>& head, const std::string& name);
  // The next part's picture; nothing at the end of the stream, after `limit`, or when the
  // part is not "--<boundary>" with a Content-Length.
  std::optional<std::vector<uint8_t>> Next(const std::string& boundary,
                                           std::chrono::milliseconds limit);
  // A whole response to a plain GET (head and body until the server closes).
  static std::string Get(int port, const std::string& path);

 private:
  bool Fill(std::chrono::steady_clock::time_point deadline);
  std::optional<std::string> Line(std::chrono::steady_clock::time_point deadline);

  int fd_ = -1;
  std::string buffer_;
};

// The test-pattern stamp in a JPEG picture; nothing when it does not decode or has none.
std::optional<video::FrameStamp> StampOfJpeg(const std::vector<uint8_t>& jpeg);
// The same for the top left 256 x 32 pixels of a picture as RGBA bytes, top row first (what a
// canvas's getImageData gives).
std::optional<video::FrameStamp> StampOfRgba(const std::vector<uint8_t>& rgba, int width,
                                             int height);

}  // namespace e2e
