#include "net/command_ctrl.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>
#include <algorithm>
#include <cerrno>
#include <system_error>
#include <vector>

#include "com/event_table.h"
#include "frame/video_library.h"
#include "net/host_lookup.h"
#include "net/host_name_cache.h"
#include "video/video_lib.h"

namespace video {

namespace {

// The host a peer address belongs to for the per-host share: an IPv6 host is its /64, as one
// machine commonly holds a whole one.
IpAddress HostOf(const IpAddress& address) {
  if (address.IsIPv4()) return address;
  in6_addr prefix{};
  std::copy_n(address.bytes().begin(), 8, prefix.s6_addr);
  return IpAddress(prefix);
}

}  // namespace

const com::MemberTable<CCommandCtrl>& CCommandCtrl::Members() {
  using M = com::Members<CCommandCtrl>;
  static const com::MemberTable<CCommandCtrl> table(
      "_DCommand", _DCommand::kIid, DispatchHelp("Command"),
      {
          M::Prop<&_DCommand::Answer, &_DCommand::SetAnswer>(1, "Answer")
              .NotSaved<&Props::answer>(),
          M::Prop<&_DCommand::ListenPort, &_DCommand::SetListenPort>(2, "ListenPort")
              .NotSaved<&Props::listen_port>(),
          M::Get<&_DCommand::MyIP>(3, "MyIP", com::kReadOnly),
          M::Method<&_DCommand::SendCommand>(4, "SendCommand", {"Host", "Port", "txt"}),
          M::Method<&_DCommand::DNS>(5, "DNS", {"Parameter"}),
          M::Get<&_DCommand::PeerAddress>(6, "PeerAddress", com::kReadOnly),
          M::Method<&_DCommand::AboutBox>(com::kDispIdAboutBox, "AboutBox"),
      });
  return table;
}

const com::EventTable<_DCommandEvents>& CCommandCtrl::EventsTable() {
  using E = com::Events<_DCommandEvents>;
  static const com::EventTable<_DCommandEvents> table(
      "_DCommandEvents", _DCommandEvents::kIid, EventsHelp("Command"),
      {E::Event<&_DCommandEvents::OnCommand>(1, "OnCommand", {"PeerName", "txt"})});
  return table;
}

CCommandCtrl::~CCommandCtrl() {
  ResetDefaults();
  listen_socket_.Close();
}

void CCommandCtrl::ResetDefaults() {
  const bool listening = props_.listen_port != 0;
  props_ = {};
  if (listening) StopListener();
}

void CCommandCtrl::SetListenPort(int16_t value) {
  AssertOwnerThread();
  props_.listen_port = value;
  StopListener();
  if (value == 0) return;
  // A burst of connections waits in the backlog instead of having its SYNs dropped, which
  // would cost each one a retransmit second before the listener even sees it.
  if (!listen_socket_.Bind(uint16_t(value), int(kMaxConnections))) {
    listen_socket_.Close();
    throw com::ControlError(1602, "Unable to Bind");
  }
  // The listener accepts until the backlog is empty, which a blocking socket would not tell.
  const int fd = listen_socket_.handle();
  ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
  notify_ = std::make_unique<CNotifyWnd<std::shared_ptr<Exchange>>>(
      [this](const std::shared_ptr<Exchange>& exchange) { HandleNotify(exchange); });
  wake_fd_.Reset(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK));
  bool started = wake_fd_ && Start();
  if (started) {
    try {
      hand_over_ = std::thread([this] { RunHandOver(); });
    } catch (const std::system_error&) {
      started = false;
    }
  }
  if (!started) {
    // No thread: nobody listens, so do not hold the port either.
    StopListener();
    throw com::ControlError(1602, "Unable to Bind");
  }
}

void CCommandCtrl::SetMaxConnectionsPerHost(int32_t count) {
  per_host_ =
      count < 1 ? kMaxConnectionsPerHost : std::min(count, static_cast<int32_t>(kMaxConnections));
}

void CCommandCtrl::StopListener() {
  if (!notify_ && !HasThread() && !hand_over_.joinable()) return;
  stopping_ = true;
  if (wake_fd_) {
    const uint64_t one = 1;
    [[maybe_unused]] ssize_t n = ::write(wake_fd_.get(), &one, sizeof one);
  }
  {
    std::lock_guard lock(queue_mutex_);
    queue_changed_.notify_all();
  }
  ++generation_;
  if (notify_) notify_->Close();
  Join();
  if (hand_over_.joinable()) hand_over_.join();
  queue_.clear();
  handed_over_ = 0;
  notify_.reset();
  listen_socket_.Close();
  wake_fd_.Reset();
  stopping_ = false;
}

// False while the command has not come yet; else the connection is handed over or dropped (a
// failed or empty read).
bool CCommandCtrl::ReadCommand(CIpSocket& connection) {
  std::array<char, kCommandReadSize> buffer;
  const int n = connection.Read(buffer.data(), kCommandReadSize, MSG_DONTWAIT);
  if (n < 0 && (connection.LastError() == EAGAIN || connection.LastError() == EWOULDBLOCK))
    return false;
  if (n > 0) {
    auto exchange = std::make_shared<Exchange>();
    exchange->address = connection.PeerAddress();
    exchange->command = TextFromWire(buffer.data(), size_t(n));
    exchange->connection = std::move(connection);
    HandOver(std::move(exchange));
  }
  return true;
}

// Accepts and reads; a connection that has sent nothing by its deadline is closed without an
// event. Only a failure of the listening socket itself (also the stop) ends the loop.
void CCommandCtrl::Run() {
  std::vector<Waiting> waiting;
  std::vector<pollfd> fds;
  while (!stopping_) {
    const base::Clock::TimePoint now = clock_.Now();
    std::erase_if(waiting, [now](const Waiting& w) { return w.deadline <= now; });
    size_t queued;
    {
      std::lock_guard lock(queue_mutex_);
      queued = queue_.size() + handed_over_;
    }
    const size_t busy = waiting.size() + queued;
    const bool room = busy < kMaxConnections;
    fds.clear();
    fds.push_back({wake_fd_.get(), POLLIN, 0});
    fds.push_back({listen_socket_.handle(), short(room ? POLLIN : 0), 0});
    int timeout = room ? -1 : 20;  // without room, look again once the queue may have drained
    for (const Waiting& w : waiting) {
      fds.push_back({w.connection.handle(), POLLIN, 0});
      const auto left = std::chrono::ceil<std::chrono::milliseconds>(w.deadline - now).count();
      if (timeout < 0 || left < timeout) timeout = int(left);
    }
    const int ready = ::poll(fds.data(), fds.size(), timeout);
    if (ready < 0 && errno != EINTR) return;
    if (ready <= 0) continue;
    if (fds[0].revents != 0 || stopping_) return;
    // Oldest first, so commands that come in one round keep the order of their connects.
    size_t kept = 0;
    for (size_t i = 0; i < waiting.size(); ++i) {
      if (fds[i + 2].revents != 0 && ReadCommand(waiting[i].connection)) continue;
      if (kept != i) waiting[kept] = std::move(waiting[i]);
      ++kept;
    }
    waiting.erase(waiting.begin() + std::ptrdiff_t(kept), waiting.end());
    if (fds[1].revents != 0 && !AcceptBacklog(waiting, busy)) return;
  }
}

// Everything in the backlog, while there is room: a burst of connections costs one poll round,
// not one each.
bool CCommandCtrl::AcceptBacklog(std::vector<Waiting>& waiting, size_t busy) {
  // Bounded, so that peers which connect again as fast as they are closed never keep the
  // listener from its other work.
  for (size_t accepted = 0; busy < kMaxConnections && accepted < kMaxConnections && !stopping_;
       ++accepted) {
    CIpSocket connection = listen_socket_.Accept(SOCK_NONBLOCK);
    if (connection.IsInvalid()) {
      const int error = listen_socket_.LastError();
      if (error == ECONNABORTED || error == EPROTO || error == EINTR) continue;
      if (error == EAGAIN || error == EWOULDBLOCK) break;
      if (error == EMFILE || error == ENFILE || error == ENOBUFS || error == ENOMEM) {
        // Out of descriptors: the next try may find some again; the port stays served.
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        break;
      }
      return false;
    }
    // A peer usually sends its command together with the connect: read it now rather than
    // after one more poll round.
    if (ReadCommand(connection)) {
      ++busy;
      continue;
    }
    IpAddress host = HostOf(connection.PeerAddress());
    // Over its host's share the connection is closed unread, as cheap as a refused START.
    if (!HostHasRoom(waiting, host, busy)) continue;
    waiting.push_back({std::move(connection), clock_.Now() + kReadDeadline, std::move(host)});
    ++busy;
  }
  return true;
}

bool CCommandCtrl::HostHasRoom(std::vector<Waiting>& waiting, const IpAddress& host, size_t busy) {
  if (busy < kRoomForAnyHost) return true;
  auto count = [&] {
    return std::ranges::count_if(waiting, [&](const Waiting& w) { return w.host == host; });
  };
  const int32_t share = per_host_;
  if (count() < share) return true;
  std::erase_if(waiting, [&](Waiting& w) { return w.host == host && ReadCommand(w.connection); });
  return count() < share;
}

// A peer whose name the cache holds (every receiver after its first command) goes to the
// control's thread from here, saving a thread's wake-up per command; the others, and every
// command behind one of them, wait for the hand-over thread, so the order stays.
void CCommandCtrl::HandOver(std::shared_ptr<Exchange> exchange) {
  std::lock_guard lock(queue_mutex_);
  if (queue_.empty() && !naming_) {
    std::string name = HostNameCache::Instance().NameOf(exchange->address, {});
    if (name != exchange->address.ToString()) {
      exchange->peer_name = std::move(name);
      ++handed_over_;
      notify_->PostMessage(std::move(exchange), kHandleAllowance);
      return;
    }
  }
  queue_.push_back(std::move(exchange));
  queue_changed_.notify_one();
}

// Names the peers of complete commands and hands them to the control's thread in order,
// without waiting there: a handler that takes its time (a TCP START connecting) keeps its
// thread's events going, and the commands behind it (the acknowledgements of every other
// receiver) are handled meanwhile.
void CCommandCtrl::RunHandOver() {
  for (;;) {
    std::shared_ptr<Exchange> exchange;
    {
      std::unique_lock lock(queue_mutex_);
      queue_changed_.wait(lock, [this] { return stopping_ || !queue_.empty(); });
      if (stopping_) return;
      exchange = std::move(queue_.front());
      queue_.pop_front();
      naming_ = true;
    }
    // Without a name in time the programs still connect back to the address.
    exchange->peer_name = HostNameCache::Instance().NameOf(exchange->address);
    // Posted under the lock, so a command read meanwhile cannot pass this one.
    std::lock_guard lock(queue_mutex_);
    naming_ = false;
    if (stopping_) return;
    ++handed_over_;
    notify_->PostMessage(std::move(exchange), kHandleAllowance);
  }
}

void CCommandCtrl::HandleNotify(const std::shared_ptr<Exchange>& exchange) {
  {
    std::lock_guard lock(queue_mutex_);
    if (handed_over_ > 0) --handed_over_;
  }
  const uint64_t generation = generation_;
  // A command handled while an earlier handler waits leaves that handler's state as it was.
  const bool nested = handling_ > 0;
  const std::string outer_answer = props_.answer, outer_address = peer_address_;
  ++handling_;
  props_.answer.clear();
  peer_address_ = exchange->address.ToString();
  Raise<&_DCommandEvents::OnCommand>(exchange->peer_name, exchange->command);
  --handling_;
  const std::string reply = TextToWire(props_.answer);
  peer_address_ = nested ? outer_address : std::string();
  if (nested) props_.answer = outer_answer;
  // A handler that stopped or restarted the listener sends nothing. The answer fits the
  // socket's buffer, so a peer that does not read it holds up nobody.
  if (generation == generation_ && !reply.empty())
    exchange->connection.Write(reply.data(), int(reply.size()), MSG_DONTWAIT);
}

std::string CCommandCtrl::SendCommand(const std::string& host, int16_t port,
                                      const std::string& txt) {
  AssertOwnerThread();
  CIpSocket socket(CIpSocket::kStream);
  if (!socket.Connect(host, uint16_t(port))) throw com::ControlError(1601, "Unable to Connect");
  const std::string wire = TextToWire(txt);
  if (wire.empty()) {
    // Nothing to send: say so, or both sides would wait for each other for ever.
    ::shutdown(socket.handle(), SHUT_WR);
  } else {
    socket.Write(wire.data(), int(wire.size()));
  }
  // A server that takes the command and never answers gets the answer of one that closed.
  pollfd fd{socket.handle(), POLLIN, 0};
  if (::poll(&fd, 1, int(kAnswerDeadline.count())) <= 0) return {};
  std::array<char, kCommandReadSize> buffer;
  const int n = socket.Read(buffer.data(), kCommandReadSize);
  socket.Close();
  return n > 0 ? TextFromWire(buffer.data(), size_t(n)) : std::string();
}

std::string CCommandCtrl::MyIP() {
  const auto name = LocalHostName();
  if (!name) return "";
  return ChooseMyIP(ResolveIPv4(*name));
}

std::string CCommandCtrl::DNS(const std::string& parameter) {
  if (parameter.empty()) return LocalHostName().value_or("");
  if (const auto address = IpAddress::Parse(parameter)) return CIpSocket::HostNameOf(*address);
  std::string out;
  for (uint32_t a : ResolveIPv4(parameter)) {
    if (!out.empty()) out += ',';
    out += DottedAddress(a);
  }
  return out;
}

VIDEO_CONTROL_CLASS(CCommandCtrl, kClsidCommand, "Command", kProgIdCommand, kOrderCommand);

}  // namespace video
