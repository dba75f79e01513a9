#include "proxy/proxy_logic.h"

#include <QCoreApplication>

#include "com/control_error.h"
#include "common/receiver_limits.h"
#include "common/server_address.h"

namespace proxy {

std::string PortTakenText(const char* which, int16_t port, const std::string& error) {
  // Ports above 32767 are negative in an int16_t; the cast prints -25536 as 40000.
  return std::string("Der ") + which + " " + std::to_string(static_cast<uint16_t>(port)) +
         " kann nicht geöffnet werden: " + error;
}

ProxyLogic::ProxyLogic(ProxyControls controls, apps::VerbindungenForm& form,
                       apps::UserDialogs& dialogs, const base::Clock& clock)
    : apps::CommandServer(verb_),
      controls_(std::move(controls)),
      clock_(&clock),
      form_(form),
      dialogs_(dialogs) {
  if (controls_.make_command)
    worker_ = std::make_unique<apps::CommandWorker>(controls_.make_command);
  last_tick_ = clock_->Now();
  verb_.SetForm(&form_);
  verb_.SetChangedHandler([this] { FollowReceivers(); });
}

ProxyLogic::~ProxyLogic() {
  // The handler captures `this`, so it is removed before the members it uses are destroyed.
  verb_.SetChangedHandler({});
}

base::Result<void> ProxyLogic::Load(int16_t command_port, int16_t receive_port) {
  verb_.SetLimits(apps::ReadReceiverLimits(apps::kProxyKey));
  controls_.command->SetMaxConnectionsPerHost(apps::ReadCommandConnectionsPerHost(apps::kProxyKey));
  try {
    controls_.command->SetListenPort(command_port);
  } catch (const com::ComError& e) {
    return base::Fail(PortTakenText(kCommandPortName, command_port, e.what()));
  }
  video::_DConstantRate& receiver = *controls_.receiver;
  receiver.SetPort(receive_port);
  // The receive port is bound only while receivers exist; a port another program holds
  // (a second proxy on this machine) is found now, before any receiver depends on it.
  for (int16_t type : {int16_t{1}, int16_t{0}}) {
    try {
      receiver.SetType(type);
      receiver.SetReceiving(true);
      receiver.SetReceiving(false);
    } catch (const com::ComError& e) {
      controls_.command->SetListenPort(0);
      return base::Fail(PortTakenText(kReceivePortName, receive_port, e.what()));
    }
  }
  return {};
}

void ProxyLogic::Unload() {
  if (controls_.receiver->Receiving()) EmpfaengerStop();
}

bool ProxyLogic::StartRelay(const RelayFields& fields) {
  const apps::ServerAddress source = apps::ParseServerAddress(fields.rechner);
  if (!source.error.empty()) {
    dialogs_.MessageBox(source.error, kProxyCaption);
    return false;
  }
  if (!source.port) {
    dialogs_.MessageBox(RangeError("Port", fields.rechner), kProxyCaption);
    return false;
  }
  upstream_port_ = *source.port;
  upstream_host_ = source.host;
  fields_ = fields;
  controls_.receiver->SetType(fields.tcp ? 1 : 0);
  started_ = true;
  if (Wanted()) EmpfaengerStart();
  Notify();
  return true;
}

void ProxyLogic::StopRelay() {
  if (controls_.receiver->Receiving()) EmpfaengerStop();
  started_ = false;  // the list keeps its receivers
  Notify();
}

std::string ProxyLogic::OnCommand(const std::string& peer_name, const std::string& txt,
                                  const std::string& peer_address) {
  if (!started_) return kProxyUnconnected;
  return Handle(peer_name, txt, peer_address);
}

std::string ProxyLogic::OtherVerb(const apps::CommandRequest&, const std::string&,
                                  const std::string& txt) {
  return AskUpstream(txt);
}

void ProxyLogic::FollowReceivers() {
  // Only a started relay follows its receivers: a stopped proxy asks its source for nothing,
  // even when a receiver is removed from its menu or drops its connection.
  if (started_) {
    const bool on = controls_.receiver->Receiving();
    if (Wanted() && !on)
      EmpfaengerStart();
    else if (!Wanted() && on)
      EmpfaengerStop();
  }
  Notify();
}

void ProxyLogic::SetWebViewers(int count) {
  if (count == web_viewers_) return;
  web_viewers_ = count;
  FollowReceivers();
}

void ProxyLogic::SetPublishing(bool on) {
  if (on == publishing_) return;
  publishing_ = on;
  FollowReceivers();
}

void ProxyLogic::EmpfaengerStart() {
  video::_DConstantRate& receiver = *controls_.receiver;
  try {
    receiver.SetHost(upstream_host_);  // the stream is taken only from the source asked
    receiver.SetReceiving(true);
  } catch (const com::ComError& e) {
    if (on_fatal) on_fatal(PortTakenText(kReceivePortName, receiver.Port(), e.what()));
    return;
  }
  last_bytes_ = clock_->Now();  // silence counts from asking, until the first bytes come
  silent_ = false;
  AskForStream();
}

void ProxyLogic::AskForStream() {
  last_ask_ = clock_->Now();
  Upstream("START " + std::to_string(controls_.receiver->Port()) + ", " +
           (fields_.tcp ? "1" : "0") + ", " + fields_.datenrate);
}

void ProxyLogic::EmpfaengerStop() {
  video::_DConstantRate& receiver = *controls_.receiver;
  receiver.SetReceiving(false);
  Upstream("STOP " + std::to_string(receiver.Port()));
}

void ProxyLogic::Upstream(const std::string& text, bool droppable) {
  if (worker_) {
    worker_->Post(upstream_host_, upstream_port_, text, droppable);
    return;
  }
  try {
    controls_.command->SendCommand(upstream_host_, upstream_port_, text);
  } catch (const com::ComError&) {
    // the proxy's own commands go unanswered when the source is away
  }
}

std::string ProxyLogic::AskUpstream(const std::string& text) {
  if (worker_) {
    // The relay goes on while the source answers; user input waits.
    const apps::CommandWorker::Reply reply = worker_->Ask(upstream_host_, upstream_port_, text, [] {
      QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 5);
    });
    return reply ? *reply : reply.error().message;
  }
  try {
    return controls_.command->SendCommand(upstream_host_, upstream_port_, text);
  } catch (const com::ComError& e) {
    return e.what();  // "Unable to Connect": the asking client shows it
  }
}

UpstreamState ProxyLogic::upstream() const {
  if (!controls_.receiver->Receiving()) return UpstreamState::kOff;
  return silent_ ? UpstreamState::kSilent : UpstreamState::kOn;
}

int64_t ProxyLogic::upstream_silent_seconds() const {
  return std::chrono::duration_cast<std::chrono::seconds>(clock_->Now() - last_bytes_).count();
}

void ProxyLogic::Tick() {
  const auto now = clock_->Now();
  const double seconds = std::chrono::duration<double>(now - last_tick_).count();
  last_tick_ = now;
  const int64_t kbits = seconds > 0 ? int64_t(double(bytes_since_tick_) * 0.008 / seconds) : 0;
  bytes_since_tick_ = 0;
  const bool was_silent = silent_;
  const bool receiving = controls_.receiver->Receiving();
  silent_ = receiving && now - last_bytes_ >= kUpstreamSilence;
  if (silent_ && started_ && Wanted() && now - last_ask_ >= kAskAgain) AskForStream();
  if (kbits != upstream_kbits_ || silent_ != was_silent || silent_) {
    upstream_kbits_ = kbits;
    Notify();
  }
}

void ProxyLogic::OnReceive(std::intptr_t, int32_t size) {
  last_bytes_ = clock_->Now();
  bytes_since_tick_ += size;
  if (silent_) {
    silent_ = false;
    Notify();
  }
  video::_DConstantRate& receiver = *controls_.receiver;
  const int32_t used = controls_.frame_control->Receive(receiver.data1(), receiver.size1(),
                                                        receiver.data2(), receiver.size2());
  receiver.Taken(used);
}

void ProxyLogic::OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  ++frames_relayed_;
  verb_.SendFrame(*controls_.frame_control, bmph, data, size);
  video::_DConstantRate& receiver = *controls_.receiver;
  if (receiver.Type() == 0) {
    ++acknowledgement_counter_;
    if (acknowledgement_counter_ % kFramesPerNotify == 0) {
      Upstream("NOTIFY " + std::to_string(receiver.Port()) + "," + std::to_string(receiver.Type()),
               true);
      acknowledgement_counter_ = 0;
    }
  }
  if (quittung_) verb_.CheckAlive();
  if (on_relayed) on_relayed(bmph, data, size);
}

void ProxyLogic::OnReadyToSend(std::intptr_t data, int32_t size) {
  verb_.Send(data, size);
}

void ProxyLogic::OnDisconnect(int16_t index) {
  verb_.StopIndex(index);
}

void ProxyLogic::MenuConnection(int16_t index) {
  const apps::MsgResult r =
      dialogs_.MessageBox("Verbindung trennen?", form_.MenuConnectionCaption(index),
                          apps::MsgButtons::kYesNo, apps::MsgIcon::kExclamation, 1);
  if (r == apps::MsgResult::kYes) verb_.StopIndex(index);
}

}  // namespace proxy
