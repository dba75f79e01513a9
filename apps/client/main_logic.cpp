#include "client/main_logic.h"

#include "com/control_error.h"
#include "common/command_server.h"
#include "common/lenient_number.h"
#include "common/server_address.h"

namespace client {

namespace {

constexpr int kUnableToBind = 1402;  // ConstantRate: the port is taken

}  // namespace

MainLogic::MainLogic(ClientControls controls, apps::UserDialogs& dialogs, int16_t first_port)
    : controls_(std::move(controls)), dialogs_(dialogs), first_port_(first_port) {
  if (controls_.make_command)
    notify_worker_ = std::make_unique<apps::CommandWorker>(controls_.make_command);
}

ConnectFields MainLogic::ConnectDialogFields() const {
  return {apps::ServerAddressText(rechner_, port_), std::to_string(datenrate_),
          controls_.constant_rate->Type() != 0};
}

void MainLogic::ConnectDialogClosed() {
  statistics_.Restart();
}

bool MainLogic::ConnectOk(const ConnectFields& fields) {
  const apps::ServerAddress server = apps::ParseServerAddress(fields.rechner);
  const std::optional<int32_t> rate = apps::NearestInt32(apps::LenientNumber(fields.datenrate));
  if (!server.error.empty()) {
    dialogs_.MessageBox(server.error, kMainCaption);
    return false;
  }
  // Numbers beyond their width would wrap into another port or rate; say so instead.
  if (!server.port) {
    dialogs_.MessageBox(apps::CommandServer::RangeError("Port", fields.rechner), kMainCaption);
    return false;
  }
  if (!rate) {
    dialogs_.MessageBox(apps::CommandServer::RangeError("Datenrate", fields.datenrate),
                        kMainCaption);
    return false;
  }
  port_ = *server.port;
  rechner_ = server.host;
  datenrate_ = *rate;

  // A new connection ends the current reception locally; the old server is not told.
  video::_DConstantRate& rate_ctrl = *controls_.constant_rate;
  rate_ctrl.SetReceiving(false);
  rate_ctrl.SetType(fields.tcp ? 1 : 0);
  // The stream is taken only from the server asked: bytes from anybody else are dropped.
  rate_ctrl.SetHost(rechner_);

  const std::optional<int16_t> bound = BindFreePort();
  if (!bound) return false;

  const std::string start = "START " + std::to_string(*bound) + ", " +
                            std::to_string(rate_ctrl.Type()) + ", " + std::to_string(datenrate_);
  granted_start_.clear();
  const std::optional<std::string> answer = Send(start, true);
  if (!answer) return false;
  if (!answer->empty()) {
    dialogs_.MessageBox(*answer, kMainCaption);
    return false;  // the receiver stays bound, without a stream
  }
  granted_start_ = start;
  caption_ =
      rechner_ + " > " + std::to_string(*bound) + ":" + (rate_ctrl.Type() != 0 ? "TCP" : "UDP");
  if (on_caption_changed) on_caption_changed();
  return true;
}

std::optional<int16_t> MainLogic::BindFreePort() {
  video::_DConstantRate& rate_ctrl = *controls_.constant_rate;
  for (int i = 0; i < kReceivePortCount; ++i) {
    const auto port = static_cast<int16_t>(first_port_ + i);
    try {
      rate_ctrl.SetPort(port);
      rate_ctrl.SetReceiving(true);
      return port;
    } catch (const com::ComError& e) {
      if (e.number() != kUnableToBind) {
        // Any other failure leaves nothing receiving on this port: asking the server to send
        // there would only lose the stream, so the user is told instead.
        rate_ctrl.SetReceiving(false);
        dialogs_.MessageBox(e.what(), kMainCaption);
        return std::nullopt;
      }
      rate_ctrl.SetReceiving(false);
    }
  }
  dialogs_.MessageBox(kNoFreePort, kMainCaption);
  return std::nullopt;
}

std::optional<std::string> MainLogic::Send(const std::string& text, bool report,
                                           const std::string& title, apps::MsgIcon icon) {
  try {
    return controls_.command->SendCommand(rechner_, port_, text);
  } catch (const com::ComError& e) {
    // The server cannot be reached ("Unable to Connect").
    if (report) dialogs_.MessageBox(e.what(), title, apps::MsgButtons::kOk, icon);
    return std::nullopt;
  }
}

void MainLogic::SendUnawaited(const std::string& text) {
  if (notify_worker_) {
    notify_worker_->Post(rechner_, port_, text, true);
  } else {
    Send(text, false);
  }
}

void MainLogic::MenuStop() {
  granted_start_.clear();  // a stream stopped on purpose is not asked for again
  Send("STOP " + std::to_string(controls_.constant_rate->Port()), false);
}

std::optional<CodecFields> MainLogic::MenuCodec() {
  const std::optional<std::string> answer = Send("CODEC", true, "Codec");
  if (!answer) return std::nullopt;
  std::optional<CodecFields> fields = ReadCodecReport(*answer);
  if (!fields) dialogs_.MessageBox(*answer, "Codec");
  return fields;
}

bool MainLogic::CodecOk(const CodecFields& fields) {
  const std::string change =
      "CODEC " + fields.codec + "," + fields.qualitaet + "," + fields.keyframes;
  const std::optional<std::string> answer =
      Send(change, true, "Codec", apps::MsgIcon::kInformation);
  if (!answer) return false;
  if (!answer->empty()) {
    dialogs_.MessageBox(*answer, "Codec", apps::MsgButtons::kOk, apps::MsgIcon::kInformation);
    return false;
  }
  return true;
}

void MainLogic::OnReceive(std::intptr_t data, int32_t size) {
  statistics_.AddBytes(size);
  video::_DConstantRate& rate_ctrl = *controls_.constant_rate;
  const int32_t used = controls_.frame_control->Receive(rate_ctrl.data1(), rate_ctrl.size1(),
                                                        rate_ctrl.data2(), rate_ctrl.size2());
  rate_ctrl.Taken(used);
}

void MainLogic::OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  video::_DConstantRate& rate_ctrl = *controls_.constant_rate;
  if (rate_ctrl.Type() == 0) {
    ++acknowledgement_counter_;
    if (acknowledgement_counter_ % kFramesPerNotify == 0) {
      const std::string notify =
          "NOTIFY " + std::to_string(rate_ctrl.Port()) + "," + std::to_string(rate_ctrl.Type());
      SendUnawaited(notify);
      acknowledgement_counter_ = 0;
    }
  }
  received_bytes_ = static_cast<uint32_t>(size);
  try {
    controls_.decoder->DecodeFrame(bmph, data, size);
  } catch (const com::ComError&) {
    // A frame the decoder cannot read (no codec for it, damaged data) is not shown and counts
    // as lost; the stream goes on with the next one.
    statistics_.AddLostFrame();
  }
}

void MainLogic::OnFrameLost() {
  statistics_.AddLostFrame();
}

void MainLogic::OnDecoded(std::intptr_t bmph, std::intptr_t data, int32_t size) {
  if (controls_.video_show) {
    try {
      controls_.video_show->Draw(bmph, data);
    } catch (const com::ComError&) {
      return;  // a format the view cannot draw
    }
  }
  shown_.Add(reinterpret_cast<const video::BitmapInfoHeader*>(bmph),
             reinterpret_cast<const void*>(data), static_cast<uint32_t>(size));
  if (on_frame_shown)
    on_frame_shown(reinterpret_cast<const video::BitmapInfoHeader*>(bmph),
                   reinterpret_cast<const void*>(data), static_cast<uint32_t>(size),
                   received_bytes_);
}

void MainLogic::Tick() {
  status_ = statistics_.Tick();
  const int silent_for = statistics_.quiet_seconds() - ReceiveStatistics::kQuietSeconds;
  if (!granted_start_.empty() && silent_for >= 0) {
    if (silent_for % kAskAgainSeconds == 0) SendUnawaited(granted_start_);
    status_ += kAskingAgain;
  }
  if (on_status_changed) on_status_changed();
}

}  // namespace client
