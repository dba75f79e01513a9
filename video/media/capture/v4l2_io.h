#pragma once
// The calls a V4L2 camera is driven with, as one thin seam: finding the video nodes, open,
// ioctl, mmap and munmap of the stream buffers, poll, close. The system's calls (through
// libv4l2) serve by default; a test puts a scripted camera in their place, so the real
// capture code runs against it.
//
// Thread: any; an implementation takes calls from the owner thread and the capture threads
// at once. SetCurrent only while no camera is open.

#include <sys/types.h>

#include <cstddef>
#include <string>
#include <vector>

namespace video {

class V4l2Io {
 public:
  virtual ~V4l2Io() = default;

  // The video nodes present ("/dev/video0", ...), in number order.
  virtual std::vector<std::string> Nodes() = 0;
  // As open(2), ioctl(2), mmap(2) (shared, read and write), munmap(2), close(2): -1 or
  // MAP_FAILED with errno on failure. A node opened read-only is only asked what it is; one
  // opened read-write captures.
  virtual int Open(const std::string& path, int flags) = 0;
  virtual int Ioctl(int fd, unsigned long request, void* arg) = 0;
  virtual void* Mmap(size_t length, int fd, off_t offset) = 0;
  virtual int Munmap(void* address, size_t length) = 0;
  virtual int Close(int fd) = 0;
  // As poll(2) on one descriptor for reading: >0 with its events in `revents`, 0 after
  // `timeout_ms`, -1 with errno.
  virtual int Poll(int fd, int timeout_ms, short* revents) = 0;

  // The seam in use: the one set last, else the system's.
  static V4l2Io& Current();
  // nullptr puts the system's calls back.
  static void SetCurrent(V4l2Io* io);
};

}  // namespace video
