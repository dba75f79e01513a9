#include "net/command_ctrl.h"

#include <sys/socket.h>

#include "com/event_table.h"
#include "frame/video_library.h"
#include "net/host_lookup.h"
#include "video/video_lib.h"

namespace video {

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
  if (!listen_socket_.Bind(uint16_t(value))) {
    listen_socket_.Close();
    throw com::ControlError(1602, "Unable to Bind");
  }
  notify_ = std::make_unique<CNotifyWnd<Incoming, std::string>>(
      [this](const Incoming& incoming) { return HandleNotify(incoming); });
  if (!Start()) {
    // No thread: nobody listens, so do not hold the port either.
    notify_.reset();
    listen_socket_.Close();
    throw com::ControlError(1602, "Unable to Bind");
  }
}

void CCommandCtrl::StopListener() {
  if (!notify_ && !HasThread()) return;
  stopping_ = true;
  listen_socket_.Shutdown();  // a waiting accept returns
  {
    std::lock_guard<std::mutex> lock(connection_mutex_);
    if (connection_) connection_->Shutdown();  // so does a read of a slow client
  }
  if (notify_) notify_->Close();  // releases a listener waiting for a handler, even this one
  Join();
  notify_.reset();
  listen_socket_.Close();
  stopping_ = false;
}

void CCommandCtrl::Run() {
  for (;;) {
    CIpSocket connection = listen_socket_.Accept();
    if (connection.IsInvalid()) return;
    {
      std::lock_guard<std::mutex> lock(connection_mutex_);
      if (stopping_) return;
      connection_ = &connection;
    }
    const int n = connection.Read(command_buffer_.data(), kCommandReadSize);
    if (n > 0) {
      command_buffer_[size_t(n)] = 0;
      Incoming incoming{connection.PeerHostName(), TextFromWire(command_buffer_.data(), size_t(n))};
      // Without a name the programs still connect back to the address.
      if (incoming.peer_name.empty())
        incoming.peer_name = DottedAddress(ntohl(connection.PeerAddress()));
      const std::optional<std::string> reply = notify_->SendMessage(std::move(incoming));
      if (reply && !stopping_ && !reply->empty())
        connection.Write(reply->data(), int(reply->size()));
    }
    {
      std::lock_guard<std::mutex> lock(connection_mutex_);
      connection_ = nullptr;
    }
    connection.Close();
  }
}

std::string CCommandCtrl::HandleNotify(const Incoming& incoming) {
  props_.answer.clear();
  Raise<&_DCommandEvents::OnCommand>(incoming.peer_name, incoming.command);
  return TextToWire(props_.answer);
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
  if (const auto address = ParseDottedAddress(parameter))
    return CIpSocket::HostNameOf(htonl(*address));
  std::string out;
  for (uint32_t a : ResolveIPv4(parameter)) {
    if (!out.empty()) out += ',';
    out += DottedAddress(a);
  }
  return out;
}

VIDEO_CONTROL_CLASS(CCommandCtrl, kClsidCommand, "Command", kProgIdCommand, kOrderCommand);

}  // namespace video
