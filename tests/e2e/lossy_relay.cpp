#include "lossy_relay.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <optional>
#include <random>
#include <stdexcept>

namespace e2e {
namespace {

sockaddr_in Loopback(int port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  return a;
}

int Bound(int type, int port) {
  const int fd = socket(AF_INET, type | SOCK_CLOEXEC, 0);
  const int one = 1;
  setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
  const sockaddr_in a = Loopback(port);
  if (fd < 0 || bind(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0)
    throw std::runtime_error("cannot bind port " + std::to_string(port));
  return fd;
}

// The first number after `verb` and a blank, as the programs read it.
int PortOf(const std::string& text, const std::string& verb) {
  if (text.rfind(verb + " ", 0) != 0) return 0;
  return std::atoi(text.c_str() + verb.size() + 1);
}

}  // namespace

std::optional<std::string> RawCommand(int port, const std::string& text) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  const sockaddr_in a = Loopback(port);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&a), sizeof a) != 0) {
    if (fd >= 0) close(fd);
    return std::nullopt;
  }
  (void)!write(fd, text.data(), text.size());
  char buffer[2000];
  pollfd p{fd, POLLIN, 0};
  ssize_t n = poll(&p, 1, 5000) == 1 ? read(fd, buffer, sizeof buffer) : -1;
  close(fd);
  return std::string(buffer, n > 0 ? size_t(n) : 0);
}

LossyRelay::LossyRelay(int sender_port, int relay_port, int command_port, const std::string& rate,
                       Impairment impairment, uint32_t seed)
    : sender_port_(sender_port), relay_port_(relay_port) {
  udp_ = Bound(SOCK_DGRAM, relay_port);
  listener_ = Bound(SOCK_STREAM, command_port);
  listen(listener_, 16);
  relay_ = std::thread([this, impairment, seed] { Relay(impairment, seed); });
  commands_ = std::thread([this] { ServeCommands(); });
  const std::optional<std::string> answer =
      RawCommand(sender_port, "START " + std::to_string(relay_port) + ", 0, " + rate);
  if (!answer || !answer->empty()) {
    Stop();
    throw std::runtime_error("the sender refused the stream: " + answer.value_or("unreachable"));
  }
}

LossyRelay::~LossyRelay() {
  RawCommand(sender_port_, "STOP " + std::to_string(relay_port_));
  Stop();
}

void LossyRelay::Stop() {
  if (stop_.exchange(true)) return;
  shutdown(listener_, SHUT_RDWR);
  if (relay_.joinable()) relay_.join();
  if (commands_.joinable()) commands_.join();
  close(udp_);
  close(listener_);
}

std::vector<uint8_t> LossyRelay::SentStream() {
  std::lock_guard lock(mutex_);
  return sent_;
}

void LossyRelay::Relay(Impairment impairment, uint32_t seed) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<double> chance(0, 1);
  std::vector<uint8_t> buffer(65536), held;
  int frames_since_notify = 0;
  const auto send_to_client = [this](const uint8_t* data, size_t size) {
    const sockaddr_in to = Loopback(client_port_);
    sendto(udp_, data, size, 0, reinterpret_cast<const sockaddr*>(&to), sizeof to);
  };
  while (!stop_) {
    pollfd p{udp_, POLLIN, 0};
    if (poll(&p, 1, 100) != 1) continue;
    const ssize_t n = recv(udp_, buffer.data(), buffer.size(), 0);
    if (n <= 0) continue;
    // Keep the sender's acknowledgement count happy, about every tenth datagram.
    if (++frames_since_notify >= 10) {
      frames_since_notify = 0;
      RawCommand(sender_port_, "NOTIFY " + std::to_string(relay_port_) + ",0");
    }
    if (client_port_ == 0) continue;  // nobody asked yet
    ++datagrams_;
    {
      std::lock_guard lock(mutex_);
      sent_.insert(sent_.end(), buffer.begin(), buffer.begin() + n);
    }
    const size_t piece = impairment.piece ? impairment.piece : size_t(n);
    for (size_t at = 0; at < size_t(n); at += piece) {
      const uint8_t* data = buffer.data() + at;
      const size_t size = std::min(piece, size_t(n) - at);
      ++pieces_;
      if (chance(rng) < impairment.loss) {
        ++dropped_;
        continue;
      }
      if (held.empty() && chance(rng) < impairment.reorder) {
        held.assign(data, data + size);
        ++reordered_;
        continue;
      }
      send_to_client(data, size);
      if (chance(rng) < impairment.duplicate) {
        send_to_client(data, size);
        ++duplicated_;
      }
      if (!held.empty()) {
        send_to_client(held.data(), held.size());
        held.clear();
      }
    }
  }
}

void LossyRelay::ServeCommands() {
  while (!stop_) {
    const int fd = accept4(listener_, nullptr, nullptr, SOCK_CLOEXEC);
    if (fd < 0) break;
    char buffer[2000];
    pollfd p{fd, POLLIN, 0};
    const ssize_t n = poll(&p, 1, 2000) == 1 ? read(fd, buffer, sizeof buffer) : 0;
    const std::string text(buffer, n > 0 ? size_t(n) : 0);
    // START is granted with the empty answer; NOTIFY and STOP need no answer either.
    if (const int port = PortOf(text, "START")) client_port_ = port;
    close(fd);
  }
}

}  // namespace e2e
