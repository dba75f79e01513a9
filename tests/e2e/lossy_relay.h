#pragma once
// A bad network between a sender and a client, inside the test (this kernel has no netem):
// the relay asks the sender for a UDP stream to its own port, stands in for the sender's
// command port towards the client (it grants START and takes NOTIFY and STOP), and forwards the
// sender's datagrams to the client's receive port, dropping, duplicating and reordering some.
// It keeps every datagram the sender sent, so a test can decode what the sender meant.
//
// Thread: construct, read and destroy on one thread; the relay runs its own two threads.

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace e2e {

struct Impairment {
  double loss = 0;       // fraction of datagrams dropped
  double duplicate = 0;  // fraction sent twice
  double reorder = 0;    // fraction held back and sent after the next one
  // Datagrams go on in pieces of at most this many bytes, each a datagram of its own (as from
  // a sender whose blocks fit an Ethernet frame); 0 keeps them whole.
  size_t piece = 0;
};

class LossyRelay {
 public:
  // Asks the sender on 127.0.0.1:`sender_port` for a stream at `rate` to `relay_port` and
  // serves commands on `command_port`. Throws std::runtime_error when the sender refuses.
  LossyRelay(int sender_port, int relay_port, int command_port, const std::string& rate,
             Impairment impairment, uint32_t seed);
  ~LossyRelay();  // sends STOP to the sender and ends both threads
  LossyRelay(const LossyRelay&) = delete;
  LossyRelay& operator=(const LossyRelay&) = delete;

  // The sender's datagrams since the client asked, in the order they came, joined: the
  // stream as sent towards the client.
  std::vector<uint8_t> SentStream();
  // Stops forwarding; the stream as sent stays.
  void Stop();

  int64_t datagrams() const { return datagrams_; }  // from the sender
  int64_t pieces() const { return pieces_; }        // towards the client, before the loss
  int64_t dropped() const { return dropped_; }
  int64_t duplicated() const { return duplicated_; }
  int64_t reordered() const { return reordered_; }

 private:
  void Relay(Impairment impairment, uint32_t seed);
  void ServeCommands();

  int sender_port_, relay_port_;
  int udp_ = -1, listener_ = -1;
  std::atomic<int> client_port_{0};
  std::atomic<bool> stop_{false};
  std::atomic<int64_t> datagrams_{0}, pieces_{0}, dropped_{0}, duplicated_{0}, reordered_{0};
  std::mutex mutex_;
  std::vector<uint8_t> sent_;
  std::thread relay_, commands_;
};

// One command over its own TCP connection to 127.0.0.1:`port`, as the Command control sends
// it; the answer, or nothing when the port cannot be reached. Any thread.
std::optional<std::string> RawCommand(int port, const std::string& text);

}  // namespace e2e
