#include "net/constant_rate_ctrl.h"

#include <arpa/inet.h>
#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <cstring>

#include <QCoreApplication>

#include "com/control_error.h"
#include "frame/video_library.h"
#include "net/host_lookup.h"
#include "net/system_message_box.h"
#include "timer/multimedia_timer.h"
#include "video/video_lib.h"

namespace video {

namespace {

constexpr int kUnableToConnect = 1401;
constexpr int kUnableToBind = 1402;
constexpr int kUnableToStartSending = 1403;
constexpr int kUnableToStartThread = 1404;
constexpr int kSendingAndReceiving = 1405;

// Appends the socket's code to the text: code 111 gives "Unable to Connect (error=111)".
[[noreturn]] void RaiseSocketError(int number, const char* text, int code) {
  throw com::ControlError(number, std::string(text) + " (error=" + std::to_string(code) + ")");
}

// Only the value UPD selects datagrams; every other value of Type gives a stream.
int SocketTypeOf(int16_t type) {
  return type == UPD ? CIpSocket::kDatagram : CIpSocket::kStream;
}

// The addresses a receiver takes bytes from: those of the server it asked, named by Host;
// an empty Host takes them from anybody. A name that cannot be resolved lets nothing in.
// Every address of a name counts, of both families: the server may send from any of them.
std::optional<std::vector<IpAddress>> SourcesOf(const std::string& host) {
  if (host.empty()) return std::nullopt;
  if (const std::optional<IpAddress> literal = IpAddress::Parse(host))
    return std::vector<IpAddress>{*literal};
  return ResolveAddresses(host, SOCK_STREAM);
}

}  // namespace

const com::MemberTable<CConstantRateCtrl>& CConstantRateCtrl::Members() {
  using M = com::Members<CConstantRateCtrl>;
  using D = _DConstantRate;
  static const com::MemberTable<CConstantRateCtrl> table(
      "_DConstantRate", D::kIid, DispatchHelp("ConstantRate"),
      {M::Prop<&D::BufferSize, &D::SetBufferSize>(1, "BufferSize")
           .Persist<&Props::buffer_size>("BufferSize"),
       M::Prop<&D::DataRate, &D::SetDataRate>(2, "DataRate").Persist<&Props::data_rate>("DataRate"),
       M::Prop<&D::BlockSize, &D::SetBlockSize>(3, "BlockSize")
           .Persist<&Props::block_size>("BlockSize"),
       M::Prop<&D::Sending, &D::SetSending>(4, "Sending", com::kNonBrowsable)
           .Persist<&Props::sending>("Sending"),
       M::Prop<&D::Host, &D::SetHost>(5, "Host").Persist<&Props::host>("Host"),
       M::Prop<&D::Port, &D::SetPort>(6, "Port").Persist<&Props::port>("Port"),
       M::Prop<&D::Receiving, &D::SetReceiving>(7, "Receiving", com::kNonBrowsable)
           .NotSaved<&Props::receiving>(),
       M::Prop<&D::Type, &D::SetType>(8, "Type").Persist<&Props::type>("Type"),
       M::Get<&D::BufferFilled>(9, "BufferFilled", com::kReadOnly | com::kNonBrowsable),
       M::Get<&D::PeerName>(10, "PeerName", com::kReadOnly | com::kNonBrowsable),
       M::Method<&D::Send>(11, "Send", {"data", "size"}),
       M::Method<&D::Taken>(12, "Taken", {"size"}), M::Method<&D::data1>(13, "data1"),
       M::Method<&D::data2>(14, "data2"), M::Method<&D::size1>(15, "size1"),
       M::Method<&D::size2>(16, "size2"),
       M::Method<&D::MessageBox>(17, "MessageBox", {"txt", "flag", "caption"}),
       M::Method<&D::ClearBuffer>(18, "ClearBuffer"),
       M::Method<&D::AboutBox>(com::kDispIdAboutBox, "AboutBox")});
  return table;
}

const com::EventTable<_DConstantRateEvents>& CConstantRateCtrl::EventsTable() {
  using E = com::Events<_DConstantRateEvents>;
  static const com::EventTable<_DConstantRateEvents> table(
      "_DConstantRateEvents", _DConstantRateEvents::kIid, EventsHelp("ConstantRate"),
      {E::Event<&_DConstantRateEvents::Receive>(1, "Receive", {"data", "size"}),
       E::Event<&_DConstantRateEvents::Overflow>(2, "Overflow"),
       E::Event<&_DConstantRateEvents::Disconnect>(3, "Disconnect")});
  return table;
}

CConstantRateCtrl::CConstantRateCtrl(const base::Clock& clock)
    : CRateEngine(clock),
      send_wnd_([this](const Disconnected& notice) { HandleSendWindow(notice); }) {
  ResetDefaults();
  SetBuffer(&buffer_);
  SetFrames(&frames_);
}

// The engine calls back into overrides of this class, so its timer and thread must end before this
// part of the object is gone. ResetDefaults stops only what mode_ names; the calls after it also
// cover a connection left open with mode_ idle, as after a failed timer start.
CConstantRateCtrl::~CConstantRateCtrl() {
  ResetDefaults();
  send_wnd_.Close();
  StopTimer();
  StopThread();
  connection().Close();
  accepted().Close();
}

void CConstantRateCtrl::ResetDefaults() {
  props_ = {};
  if (mode_ == Mode::kReceiving) StopReceiving();
  if (mode_ == Mode::kSending) StopSending();
}

void CConstantRateCtrl::AllocateBuffer() {
  buffer_.Resize(static_cast<uint32_t>(props_.buffer_size));
  buffer_allocated_ = true;
}

int64_t CConstantRateCtrl::Capacity() const {
  return buffer_allocated_ ? int64_t{buffer_.capacity()}
                           : static_cast<int64_t>(static_cast<uint32_t>(props_.buffer_size));
}

// ---- properties ----

void CConstantRateCtrl::SetBufferSize(int32_t value) {
  props_.buffer_size = value;
  SetModified();
  AllocateBuffer();
  frames_.Clear();  // new memory: whatever waited is lost, shared or not
}

void CConstantRateCtrl::SetDataRate(int32_t value) {
  props_.data_rate = value;
  SetModified();
  CRateEngine::SetDataRate(static_cast<uint32_t>(value));
}

void CConstantRateCtrl::SetBlockSize(int32_t value) {
  props_.block_size = value;
  SetModified();
  CRateEngine::SetBlockSize(static_cast<uint32_t>(value));
}

void CConstantRateCtrl::SetSending(bool value) {
  props_.sending = value;
  SetModified();
  if (value) {
    StartSending();
  } else {
    StopSending();
  }
}

void CConstantRateCtrl::SetHost(const std::string& value) {
  props_.host = value;
  SetModified();
  RestartSending();
}

void CConstantRateCtrl::SetPort(int16_t value) {
  props_.port = value;
  SetModified();
  RestartSending();
  RestartReceiving();
}

void CConstantRateCtrl::SetReceiving(bool value) {
  props_.receiving = value;
  SetModified();
  if (value) {
    StartReceiving();
  } else {
    StopReceiving();
  }
}

void CConstantRateCtrl::SetType(int16_t value) {
  props_.type = value;
  SetModified();
  RestartSending();
  RestartReceiving();
}

int16_t CConstantRateCtrl::BufferFilled() {
  // What waits, copied or shared, against BufferSize: the ring's own level when all is copied.
  const int64_t capacity = Capacity();
  if (capacity == 0) return 0;
  const double filled = static_cast<double>(Queued()) / static_cast<double>(capacity) * 100;
  return static_cast<int16_t>(std::min(filled, 100.0));
}

std::string CConstantRateCtrl::PeerName() {
  std::optional<IpAddress> peer = peer_address();
  if (!peer) return {};
  std::string name = CIpSocket::HostNameOf(*peer);
  while (!name.empty() && std::isspace(static_cast<unsigned char>(name.back()))) name.pop_back();
  return name;
}

// ---- starting and stopping ----

void CConstantRateCtrl::StartSending() {
  if (mode_ == Mode::kSending) return;
  if (props_.receiving) {
    props_.sending = false;
    throw com::ControlError(kSendingAndReceiving, "Sending and Receiving not possible");
  }
  CRateEngine::SetDataRate(static_cast<uint32_t>(props_.data_rate));
  CRateEngine::SetBlockSize(static_cast<uint32_t>(props_.block_size));
  if (props_.port < 0) return;  // loop-back: nothing to open, Send hands bytes straight back
  if (connecting_) return;      // a start already waits for its connection
  connection().SetType(SocketTypeOf(props_.type));
  const std::optional<int> error = ConnectWithoutBlocking();
  if (!props_.sending) {
    connection().Close();  // switched off while the connection was being made
    return;
  }
  if (error) {
    connection().Close();
    props_.sending = false;
    RaiseSocketError(kUnableToConnect, "Unable to Connect", *error);
  }
  ++send_run_;
  // The connection stays open and Sending stays TRUE: a new start makes a fresh attempt.
  if (!StartTimer()) throw com::ControlError(kUnableToStartSending, "Unable to Start Sending");
  mode_ = Mode::kSending;
}

std::optional<int> CConstantRateCtrl::ConnectWithoutBlocking() {
  using State = CIpSocket::ConnectState;
  State state = connection().BeginConnect(props_.host, props_.port);
  const base::Clock::TimePoint deadline = clock().Now() + CIpSocket::kConnectTimeout;
  // A stream connect may take seconds. Meanwhile this thread goes on with its other work
  // (capturing and sending to every other receiver), but takes no user input.
  connecting_ = true;
  while (state == State::kPending && props_.sending) {
    if (clock().Now() >= deadline) {
      connecting_ = false;
      return ETIMEDOUT;
    }
    state = connection().ContinueConnect(std::chrono::milliseconds(5));
    if (state == State::kPending && QCoreApplication::instance())
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
  }
  connecting_ = false;
  if (state == State::kFailed) return connection().LastError();
  return std::nullopt;
}

void CConstantRateCtrl::StopSending() {
  if (mode_ != Mode::kSending) return;
  // Ticks never wait in a write, so stopping the timer returns at once.
  StopTimer();
  connection().Close();
  mode_ = Mode::kIdle;
}

void CConstantRateCtrl::StartReceiving() {
  if (mode_ == Mode::kReceiving) return;
  if (props_.sending) {
    props_.receiving = false;
    throw com::ControlError(kSendingAndReceiving, "Sending and Receiving not possible");
  }
  if (!buffer_allocated_) AllocateBuffer();
  SetAllowedSources(SourcesOf(props_.host));
  connection().SetType(SocketTypeOf(props_.type));
  if (!connection().Bind(static_cast<uint16_t>(props_.port))) {
    int code = connection().LastError();
    connection().Close();
    props_.receiving = false;
    RaiseSocketError(kUnableToBind, "Unable to Bind", code);
  }
  receive_wnd_ = std::make_unique<CNotifyWnd<ReceiveNotice>>(
      [this](const ReceiveNotice& notice) { HandleReceiveWindow(notice); });
  if (!StartThread()) {
    receive_wnd_.reset();
    connection().Close();
    props_.receiving = false;
    throw com::ControlError(kUnableToStartThread, "");
  }
  mode_ = Mode::kReceiving;
}

void CConstantRateCtrl::StopReceiving() {
  if (mode_ != Mode::kReceiving) return;
  // Order matters: once the stop is requested nothing more is committed; closing the window
  // releases a thread waiting inside Receive or Overflow (also when this runs inside that
  // very handler); shutting the sockets down makes a waiting call return. Then the thread
  // ends by itself and the sockets can be closed.
  RequestStop();
  receive_wnd_->Close();
  StopThread();
  receive_wnd_.reset();
  // Only a stream has a second, accepted socket. The test asks the socket and not type_, because
  // SetType has already stored the new type when it restarts a running receiver.
  if (connection().type() == CIpSocket::kStream) accepted().Close();
  connection().Close();
  mode_ = Mode::kIdle;
}

void CConstantRateCtrl::RestartSending() {
  if (!props_.sending) return;
  StopSending();
  StartSending();
}

void CConstantRateCtrl::RestartReceiving() {
  if (!props_.receiving) return;
  StopReceiving();
  StartReceiving();
}

// ---- the buffer ----

bool CConstantRateCtrl::Send(std::intptr_t data, int32_t size) {
  if (!buffer_allocated_) AllocateBuffer();
  if (size < 0 || (size > 0 && data == 0)) return false;
  if (!frames_.empty()) {
    // Behind shared blocks the bytes queue as a block of their own, so the order stays.
    const auto* bytes = reinterpret_cast<const uint8_t*>(data);
    return QueueShared(std::make_shared<const std::vector<uint8_t>>(bytes, bytes + size));
  }
  uint8_t* room;
  bool was_idle;
  {
    std::lock_guard lock(buffer_);  // held until Commit, so no Consume moves the write position
    room = buffer_.Reserve(static_cast<uint32_t>(size));
    if (!room) return false;
    was_idle = buffer_.total() == 0;
    if (size > 0) std::memcpy(room, reinterpret_cast<const void*>(data), static_cast<size_t>(size));
    buffer_.Commit(static_cast<uint32_t>(size));
  }
  KickIfIdle(was_idle, size);
  if (props_.port < 0) OnReceive(room, static_cast<uint32_t>(size));
  return true;
}

bool CConstantRateCtrl::SendShared(const SharedBytes& bytes) {
  if (!bytes) return false;
  const auto size = static_cast<int64_t>(bytes->size());
  // A loop-back, or a receiving control, hands out ring addresses: the bytes go there.
  if (props_.port < 0 || mode_ == Mode::kReceiving || size > INT32_MAX)
    return _DConstantRate::SendShared(bytes);
  return QueueShared(bytes);
}

bool CConstantRateCtrl::QueueShared(const SharedBytes& bytes) {
  const auto size = static_cast<int64_t>(bytes->size());
  if (Queued() + size > Capacity()) return false;
  // Idle only when the tick can no longer see it otherwise: the queue was empty at the push,
  // and the ring, which the tick empties first, is empty after it. Counted before the push, a
  // block that the running tick sent meanwhile as the last one would leave this one waiting
  // for the next periodic tick.
  const bool queue_was_empty = frames_.Push(bytes);
  KickIfIdle(queue_was_empty && buffer_.total() == 0, static_cast<int32_t>(size));
  return true;
}

void CConstantRateCtrl::KickIfIdle(bool was_idle, int32_t size) {
  if (was_idle && size > 0 && mode_ == Mode::kSending) Kick();
}

std::unique_ptr<StartHold> CConstantRateCtrl::HoldAllStarts() {
  // Every engine's first tick of a start is a wake-up of the one timer thread.
  struct TimerHold final : StartHold {
    kit::MultimediaTimer::WakeHold hold;
  };
  return std::make_unique<TimerHold>();
}

int64_t CConstantRateCtrl::Queued() {
  return std::max<int64_t>(buffer_.total(), 0) + static_cast<int64_t>(frames_.total());
}

void CConstantRateCtrl::Taken(int32_t size) {
  // More than is buffered (or a negative count) is refused and changes nothing.
  if (size >= 0) buffer_.Consume(static_cast<uint32_t>(size));
}

// The buffer's content is described in two pieces, data1 with size1 and data2 with size2. These
// are four separate calls, so they agree only while nothing changes the buffer between them.
// Inside a Receive handler the receiving thread is waiting and adds nothing.
std::intptr_t CConstantRateCtrl::data1() {
  return reinterpret_cast<std::intptr_t>(buffer_.Data1());
}
std::intptr_t CConstantRateCtrl::data2() {
  return reinterpret_cast<std::intptr_t>(buffer_.Data2());
}
int32_t CConstantRateCtrl::size1() {
  return static_cast<int32_t>(buffer_.Size1());
}
int32_t CConstantRateCtrl::size2() {
  return static_cast<int32_t>(buffer_.Size2());
}

void CConstantRateCtrl::ClearBuffer() {
  buffer_.Clear();
  frames_.Clear();
}

void CConstantRateCtrl::MessageBox(const std::string& txt, int16_t flag,
                                   const std::string& caption) {
  // The flag is widened with its sign: 16 stays 16, but -32768 becomes 0xFFFF8000.
  ShowSystemMessageBox(txt, static_cast<uint32_t>(static_cast<int32_t>(flag)), caption);
}

// ---- hooks of the engine ----

void CConstantRateCtrl::OnReceive(uint8_t* data, uint32_t size) {
  if (size == 0 || !receive_wnd_) return;
  receive_wnd_->SendMessage(
      Received{reinterpret_cast<std::intptr_t>(data), static_cast<int32_t>(size)});
}

void CConstantRateCtrl::OnOverflow() {
  if (receive_wnd_) receive_wnd_->SendMessage(Overflowed{});
}

void CConstantRateCtrl::OnDisconnect() {
  // On the timer's thread: the tick hands the stop over and goes on at once.
  send_wnd_.PostMessage(Disconnected{send_run_.load()});
}

void CConstantRateCtrl::HandleReceiveWindow(const ReceiveNotice& notice) {
  if (const auto* received = std::get_if<Received>(&notice)) {
    Raise<&_DConstantRateEvents::Receive>(received->data, received->size);
  } else {
    Raise<&_DConstantRateEvents::Overflow>();
  }
}

void CConstantRateCtrl::HandleSendWindow(const Disconnected& notice) {
  // A Disconnect from a run that has been stopped or restarted since is stale.
  if (mode_ != Mode::kSending || notice.run != send_run_.load()) return;
  props_.sending = false;
  StopSending();
  Raise<&_DConstantRateEvents::Disconnect>();
}

VIDEO_CONTROL_CLASS(CConstantRateCtrl, kClsidConstantRate, "ConstantRate", kProgIdConstantRate,
                    kOrderConstantRate);

}  // namespace video
