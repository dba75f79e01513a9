#include "proxy/proxy_logic.h"

#include "com/control_error.h"
#include "common/server_address.h"

namespace proxy {

std::string PortTakenText(const char* which, int16_t port, const std::string& error) {
  return std::string("Der ") + which + " " + std::to_string(static_cast<uint16_t>(port)) +
         " kann nicht geöffnet werden: " + error;
}

ProxyLogic::ProxyLogic(ProxyControls controls, apps::VerbindungenForm& form,
                       apps::UserDialogs& dialogs)
    : apps::CommandServer(verb_), controls_(std::move(controls)), form_(form), dialogs_(dialogs) {
  verb_.SetForm(&form_);
  verb_.SetChangedHandler([this] { FollowReceivers(); });
}

ProxyLogic::~ProxyLogic() {
  verb_.SetChangedHandler({});
}

std::string ProxyLogic::Load(int16_t command_port, int16_t receive_port) {
  try {
    controls_.command->SetListenPort(command_port);
  } catch (const com::ComError& e) {
    return PortTakenText(kCommandPortName, command_port, e.what());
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
      return PortTakenText(kReceivePortName, receive_port, e.what());
    }
  }
  return {};
}

void ProxyLogic::Unload() {
  if (controls_.receiver->Receiving()) EmpfaengerStop();
}

bool ProxyLogic::StartRelay(const RelayFields& fields) {
  const apps::ServerAddress source = apps::ParseServerAddress(fields.rechner);
  if (!source.port) {
    dialogs_.MessageBox(RangeError("Port", fields.rechner), kProxyCaption);
    return false;
  }
  upstream_port_ = *source.port;
  upstream_host_ = source.host;
  fields_ = fields;
  controls_.receiver->SetType(fields.tcp ? 1 : 0);
  started_ = true;
  if (verb_.Count() >= 1) EmpfaengerStart();
  Notify();
  return true;
}

void ProxyLogic::StopRelay() {
  if (controls_.receiver->Receiving()) EmpfaengerStop();
  started_ = false;  // the list keeps its receivers
  Notify();
}

std::string ProxyLogic::OnCommand(const std::string& peer_name, const std::string& txt) {
  if (!started_) return kProxyUnconnected;
  return Handle(peer_name, txt);
}

std::string ProxyLogic::OtherVerb(const apps::CommandRequest&, const std::string&,
                                  const std::string& txt) {
  try {
    return controls_.command->SendCommand(upstream_host_, upstream_port_, txt);
  } catch (const com::ComError& e) {
    return e.what();  // "Unable to Connect": the asking client shows it
  }
}

void ProxyLogic::FollowReceivers() {
  // Only a started relay follows its receivers: a stopped proxy asks its source for nothing,
  // even when a receiver is removed from its menu or drops its connection.
  if (started_) {
    const bool on = controls_.receiver->Receiving();
    if (verb_.Count() >= 1 && !on)
      EmpfaengerStart();
    else if (verb_.Count() == 0 && on)
      EmpfaengerStop();
  }
  Notify();
}

void ProxyLogic::EmpfaengerStart() {
  video::_DConstantRate& receiver = *controls_.receiver;
  try {
    receiver.SetReceiving(true);
  } catch (const com::ComError& e) {
    if (on_fatal) on_fatal(PortTakenText(kReceivePortName, receiver.Port(), e.what()));
    return;
  }
  Upstream("START " + std::to_string(receiver.Port()) + ", " + (fields_.tcp ? "1" : "0") + ", " +
           fields_.datenrate);
}

void ProxyLogic::EmpfaengerStop() {
  video::_DConstantRate& receiver = *controls_.receiver;
  receiver.SetReceiving(false);
  Upstream("STOP " + std::to_string(receiver.Port()));
}

std::optional<std::string> ProxyLogic::Upstream(const std::string& text) {
  try {
    return controls_.command->SendCommand(upstream_host_, upstream_port_, text);
  } catch (const com::ComError&) {
    return std::nullopt;  // the proxy's own commands go unanswered when the source is away
  }
}

void ProxyLogic::OnReceive(std::intptr_t, int32_t) {
  video::_DConstantRate& receiver = *controls_.receiver;
  const int32_t used = controls_.frame_control->Receive(receiver.data1(), receiver.size1(),
                                                        receiver.data2(), receiver.size2());
  receiver.Taken(used);
}

void ProxyLogic::OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  ++frames_relayed_;
  controls_.frame_control->SendFrame(bmph, data, size);
  video::_DConstantRate& receiver = *controls_.receiver;
  if (receiver.Type() == 0) {
    ++acknowledgement_counter_;
    if (acknowledgement_counter_ % kFramesPerNotify == 0) {
      Upstream("NOTIFY " + std::to_string(receiver.Port()) + "," + std::to_string(receiver.Type()));
      acknowledgement_counter_ = 0;
    }
  }
  if (quittung_) verb_.CheckAlive();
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
