#pragma once
// One stream or datagram socket of either IP family with its addresses and the error code of
// its last failed call (errno values: EADDRINUSE, ECONNREFUSED, ...). Reads and accepts block
// without limit; a stream connect gives up after kConnectTimeout (a host that drops SYNs would hold
// it for minutes), and a caller that must not wait at all starts it and checks on it.
//
// Listening sockets are dual-stack (IPv6 with IPv4 mapped in), so IPv4 peers reach them as
// before; where the system has no IPv6 they are plain IPv4. A connect goes to the family of
// the address it tries.
//
// Thread: one owner thread opens, connects, binds and closes. A worker may block in Accept,
// Read or ReceiveFrom while the owner calls Shutdown() to make that call return; the owner
// closes the socket only after the worker has left it (closing a descriptor another thread
// still waits on would let the number be reused under it).

#include <netinet/in.h>
#include <chrono>
#include <cstdint>
#include <string>
#include <vector>

#include "base/unique_fd.h"
#include "net/ip_address.h"
#include "net/packet_sink.h"

namespace video {

class CIpSocket final : public PacketSink {
 public:
  enum Type : int { kStream = 1, kDatagram = 2 };
  static constexpr std::chrono::milliseconds kConnectTimeout{3000};
  enum class ConnectState { kConnected, kPending, kFailed };

  explicit CIpSocket(int type = kStream);
  ~CIpSocket() override;
  CIpSocket(CIpSocket&& other) noexcept = default;
  CIpSocket& operator=(CIpSocket&& other) noexcept = default;
  CIpSocket(const CIpSocket&) = delete;
  CIpSocket& operator=(const CIpSocket&) = delete;

  int type() const { return type_; }
  // Takes effect at the next Open (Connect and Bind open afresh).
  void SetType(int type) { type_ = type; }

  // Closes, clears both addresses and creates a new system socket of the current type and
  // `family`.
  void Open(int family = AF_INET);
  // Closes the socket if there is one; last error becomes 0. Returns the close call's result.
  int Close();
  // Opens and connects to host:port (low 16 bits of port). An empty host is 255.255.255.255,
  // a dotted IPv4 or an IPv6 address ("::1", "[::1]") is taken as it is, any other name is
  // resolved and its addresses tried in the resolver's order until one connects. A name that
  // cannot be resolved fails with last error 0; else a failure keeps the last try's error. A
  // stream connect not made within kConnectTimeout fails with ETIMEDOUT.
  bool Connect(const std::string& host, int port);
  // Connect in two steps: BeginConnect opens, resolves and starts connecting without waiting;
  // ContinueConnect waits at most `wait` for a pending stream connect to finish, and starts
  // on the next address when it failed. The socket blocks again once connected.
  ConnectState BeginConnect(const std::string& host, int port);
  ConnectState ContinueConnect(std::chrono::milliseconds wait);
  // BeginConnect to addresses already known, tried in their order.
  ConnectState BeginConnect(std::vector<IpAddress> addresses, int port);
  // Opens and binds port (low 16 bits) on all local addresses of both families (IPv4 alone
  // where there is no IPv6); a stream socket then listens with a backlog of `backlog`.
  bool Bind(int port, int backlog = 5);
  // Waits for one connection on this listening socket. The result is invalid on failure (its
  // last error is this socket's error). `flags` as accept4 takes them (SOCK_NONBLOCK).
  CIpSocket Accept(int flags = 0);
  // One send call; bytes accepted by the system, or -1 with the error stored. Never raises
  // SIGPIPE. With MSG_DONTWAIT a full socket gives -1 with EAGAIN instead of waiting.
  int Write(const void* data, int len, int flags = 0);
  // One receive call; bytes read, 0 when the peer has closed, or -1 with the error stored.
  int Read(void* buffer, int size, int flags = 0);
  // One datagram receive. `source` gets the sender's address. With MSG_TRUNC in flags the
  // result is the datagram's real length, even where it did not fit.
  int ReceiveFrom(void* buffer, int size, IpAddress* source, int flags = 0);
  // Write with MSG_DONTWAIT, a full socket taking 0 bytes.
  int Put(const uint8_t* data, uint32_t size) override;
  // Bytes written but not yet acknowledged by a stream peer; -1 for datagrams and when the
  // system does not say.
  int AwaitingAcknowledgement() const override;
  // A later Close resets the connection instead of queueing a FIN behind unsent data: for a
  // peer that takes nothing, whose kernel buffers would otherwise stay held for minutes.
  void ResetOnClose() override;
  // Makes a call blocked on this socket in another thread return (it then fails or reads 0)
  // and every later receive return at once. The descriptor stays valid until Close.
  void Shutdown();

  int LastError() const { return last_error_; }
  // Descriptor 0 is a socket like any other here (a process may run with stdin closed).
  bool IsInvalid() const { return !fd_; }
  int handle() const { return fd_.get(); }
  // The connected peer's address; the unspecified one when there is none.
  IpAddress PeerAddress();
  // Reverse lookup of the connected peer, blocking until the resolver answers; the name up to
  // its first blank.
  std::string PeerHostName();
  // The port this socket is bound to (host byte order); 0 when unbound.
  int LocalPort() const;

  // Reverse lookup of an address; "" when there is no name.
  static std::string HostNameOf(const IpAddress& address);

 private:
  // Opens a socket for the next address to try and starts connecting it.
  ConnectState ConnectNext();

  int type_;
  base::UniqueFd fd_;
  sockaddr_storage remote_{};
  int last_error_ = 0;
  // The addresses a connect still may try, and its port.
  std::vector<IpAddress> candidates_;
  size_t next_candidate_ = 0;
  int connect_port_ = 0;
};

}  // namespace video
