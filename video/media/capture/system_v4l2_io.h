#pragma once
// The system's V4L2 calls: /dev/videoN nodes and libv4l2, which passes the formats a camera
// has straight through and converts any other to 24-bit BGR when asked for that.
//
// Thread: any.

#include "media/capture/v4l2_io.h"

namespace video {

class SystemV4l2Io : public V4l2Io {
 public:
  std::vector<std::string> Nodes() override;
  int Open(const std::string& path, int flags) override;
  int Ioctl(int fd, unsigned long request, void* arg) override;
  void* Mmap(size_t length, int fd, off_t offset) override;
  int Munmap(void* address, size_t length) override;
  int Close(int fd) override;
  int Poll(int fd, int timeout_ms, short* revents) override;
};

}  // namespace video
