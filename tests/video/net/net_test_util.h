#pragma once
// Helpers for the network tests: free loopback ports and pumping the Qt event loop while a
// worker hands events over.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace rate_test {

// A port below 32768 (the controls' Port is 16-bit signed) that is free for TCP and UDP now,
// for IPv4 and (where there is IPv6) for IPv6.
int FreePort();
// Whether ::1 can be bound here; tests over IPv6 skip without it.
bool HasIPv6Loopback();

// Processes Qt events until `done` holds or `timeout` passes; returns `done()`.
bool PumpUntil(const std::function<bool()>& done,
               std::chrono::milliseconds timeout = std::chrono::seconds(5));
// Processes Qt events for the given time.
void PumpFor(std::chrono::milliseconds time);

// A raw socket of `type` (SOCK_STREAM, SOCK_DGRAM) bound to `address` (host byte order, for
// instance 0x7F000002 for 127.0.0.2) and `port` (0: any); -1 on failure.
int BoundSocket(int type, uint32_t address, int port = 0);
// The port a socket is bound to.
int PortOf(int fd);

// A listener on 127.0.0.1 whose accept queue is full: nobody accepts, so a further connect
// hangs in its SYN retries, as towards a host that drops SYNs.
class FullListener {
 public:
  FullListener();
  ~FullListener();
  FullListener(const FullListener&) = delete;
  FullListener& operator=(const FullListener&) = delete;
  int port() const { return port_; }
  bool full() const { return full_; }

 private:
  int listener_ = -1;
  int port_ = 0;
  bool full_ = false;
  std::vector<int> queued_;
};

// Datagrams arriving on a free port of 127.0.0.1, counted with the longest pause between two.
class DatagramWatch {
 public:
  using Clock = std::chrono::steady_clock;
  DatagramWatch();
  ~DatagramWatch();
  DatagramWatch(const DatagramWatch&) = delete;
  DatagramWatch& operator=(const DatagramWatch&) = delete;

  int port() const { return port_; }
  int count();
  // The longest pause so far, counting the silence since the latest datagram.
  Clock::duration longest_gap();
  // Forgets the pauses so far (the stream has begun).
  void ResetGap();

 private:
  int port_;
  int fd_;
  std::atomic<bool> stop_{false};
  std::mutex mutex_;
  int count_ = 0;
  Clock::time_point last_;
  Clock::duration longest_gap_{};
  std::thread thread_;
};

}  // namespace rate_test
