#include "sender/sender_logic.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <set>

#include "base/text.h"
#include "base/unique_fd.h"
#include "common/receiver_limits.h"
#include "sender/capture_size.h"
#include "sender/status_text.h"

namespace sender {

namespace {

// The first file in the current directory that matches *.avi, for the input box's default.
std::string FirstAviFile() {
  std::set<std::string> names;
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator(".", ec)) {
    const std::string name = entry.path().filename().string();
    // Matched as the Windows file system did: without regard to case.
    const std::string lower = base::ToLowerAscii(name);
    if (entry.is_regular_file(ec) && lower.size() > 4 && lower.ends_with(".avi"))
      names.insert(name);
  }
  return names.empty() ? std::string() : *names.begin();
}

// What a query of the capture control answers; false when it fails.
template <class F>
bool Query(F query) {
  try {
    return query();
  } catch (const std::exception&) {
    return false;  // a control that cannot answer enables nothing
  }
}

}  // namespace

base::Result<void> CheckFilmFile(const std::string& path) {
  std::error_code ec;
  const auto status = std::filesystem::status(path, ec);
  if (!std::filesystem::exists(status)) return base::Fail("nicht vorhanden");
  if (!std::filesystem::is_regular_file(status)) return base::Fail("keine Datei");
  const base::UniqueFd fd(open(path.c_str(), O_RDONLY | O_CLOEXEC));
  if (!fd) {
    const int open_error = errno;
    return base::Fail(std::string("nicht lesbar (") + std::strerror(open_error) + ")", open_error);
  }
  char byte;
  const ssize_t n = read(fd.get(), &byte, 1);
  const int read_error = errno;
  if (n < 0)
    return base::Fail(std::string("nicht lesbar (") + std::strerror(read_error) + ")", read_error);
  if (n == 0) return base::Fail("leer");
  return {};
}

// Command1's OnCommand: the answer goes back into the control.
struct SenderLogic::CommandSink : host::EventSink<video::_DCommandEvents> {
  SenderLogic* logic = nullptr;
  void OnCommand(const std::string& peer_name, const std::string& txt) override {
    video::_DCommand& command = *logic->controls_.command;
    command.SetAnswer(logic->OnCommand(peer_name, txt, command.PeerAddress()));
  }
};

// VideoCapture1's CaptureEnded and StreamInterrupted; its frames go to the pipeline.
struct SenderLogic::CaptureSink : host::EventSink<video::_DVideoCaptureEvents> {
  SenderLogic* logic = nullptr;
  void CaptureEnded(const std::string& reason) override { logic->OnCaptureEnded(reason); }
  void StreamInterrupted(int32_t count) override { logic->stream_watch_.Interrupted(count); }
  void OnFrame(std::intptr_t, std::intptr_t, int32_t) override { logic->stream_watch_.Frame(); }
};

SenderLogic::SenderLogic(SenderControls controls, apps::VerbindungenForm& form,
                         SenderDisplay& display, apps::UserDialogs& dialogs,
                         std::function<double()> clock)
    : controls_(std::move(controls)),
      form_(form),
      dialogs_(dialogs),
      change_(controls_.encoder, controls_.probe),
      commands_(verb_, controls_.encoder, &change_),
      stream_watch_(display),
      command_sink_(std::make_unique<CommandSink>()),
      capture_sink_(std::make_unique<CaptureSink>()) {
  verb_.SetForm(&form_);
  pipeline_ = std::make_unique<SenderPipeline>(
      SenderPipeline::Controls{controls_.capture, controls_.encoder, controls_.decoder,
                               controls_.frame_control},
      verb_, display, std::move(clock));
  pipeline_->SetEncoderChange(&change_);
  pipeline_->SetRateNote([this] { return InterruptionsText(stream_watch_.interruptions()); });
  command_sink_->logic = this;
  capture_sink_->logic = this;
}

SenderLogic::~SenderLogic() {
  capture_conn_.Disconnect();
  command_conn_.Disconnect();
  pipeline_.reset();
}

base::Result<void> SenderLogic::Load(int16_t listen_port) {
  verb_.SetLimits(apps::ReadReceiverLimits(apps::kSenderKey));
  menus_.preview_checked = Query([&] { return controls_.capture->PreviewRate() > 0; });
  FillDevices();
  for (std::size_t i = 0; i < std::size(kCodecPresets); ++i) {
    const std::string codec = kCodecPresets[i].codec;
    const bool can = change_.CanEncode(codec);
    menus_.presets[i] = {can, can ? std::string()
                                  : "Kein Encoder für \"" + codec +
                                        "\" auf diesem Rechner: mit diesem Codec kann hier "
                                        "nicht komprimiert werden."};
  }
  MenusChanged();
  capture_conn_ = host::Connect(controls_.capture, capture_sink_.get());
  command_conn_ = host::Connect(controls_.command, command_sink_.get());
  controls_.command->SetMaxConnectionsPerHost(
      apps::ReadCommandConnectionsPerHost(apps::kSenderKey));
  try {
    controls_.command->SetListenPort(listen_port);
  } catch (const std::exception& e) {
    return base::Fail("Der Befehlsport " + std::to_string(listen_port) +
                      " kann nicht geöffnet werden: " + e.what());
  }
  return {};
}

void SenderLogic::Unload() {
  try {
    controls_.capture->SetCapture(false);
  } catch (const std::exception&) {
    // The window closes anyway; the control ends its capture when it is destroyed.
  }
  try {
    controls_.command->SetListenPort(0);  // no more commands
  } catch (const std::exception&) {
    // Nothing listens after this either way.
  }
}

base::Result<void> SenderLogic::ApplyOptions(const SenderOptions& o) {
  try {
    if (!o.codec.empty()) {
      if (auto applied = change_.Apply({o.codec, o.quality, o.keyframe}); !applied) return applied;
    } else {
      if (o.quality) controls_.encoder->SetQuality(*o.quality);
      if (o.keyframe) controls_.encoder->SetKeyFrame(*o.keyframe);
    }
    if (o.fps) controls_.capture->SetPreviewRate(std::max(1, 1000 / *o.fps));
    if (o.device) {
      const auto index = static_cast<int16_t>(*o.device);
      const auto it = menus_.devices.find(index);
      if (it == menus_.devices.end() || !it->second.enabled)
        return base::Fail("Kein Aufnahmegerät " + std::to_string(*o.device) + " vorhanden");
      if (!it->second.checked) SelectDevice(index);
      if (o.size) {
        auto chosen = ChooseCaptureSize(*controls_.capture, o.size->first, o.size->second);
        if (!chosen) return chosen;
      }
      if (!o.record.empty()) {
        if (auto recording = Recording(o.record); !recording) return recording;
      }
    }
    if (!o.avi.empty()) return PlayFilm(o.avi, false);
    if (!o.avi_loop.empty()) return PlayFilm(o.avi_loop, true);
    if (!o.url.empty()) return PlayStream(o.url);
  } catch (const std::exception& e) {
    return base::Fail(e.what());
  }
  return {};
}

void SenderLogic::FillDevices() {
  for (int16_t i = 0; i < kDeviceCount; ++i) {
    std::string name;
    try {
      name = controls_.capture->DeviceName(i);
    } catch (const std::exception&) {
      // A number the control cannot name is treated as one without a name.
    }
    if (!name.empty()) {
      menus_.devices[i] = DeviceEntry{name, true, false, true};
      continue;
    }
    const auto it = menus_.devices.find(i);
    if (it == menus_.devices.end()) continue;  // numbers without a name get no entry
    it->second.checked = false;
    it->second.enabled = false;
    if (i == 0) {
      it->second.caption = kNoCamera;
    } else {
      it->second.visible = false;
    }
  }
  MenusChanged();
}

void SenderLogic::OnCaptureEnded(const std::string& reason) {
  FillDevices();
  dialogs_.MessageBox("Die Aufnahme ist beendet: " + reason, kMainCaption, apps::MsgButtons::kOk,
                      apps::MsgIcon::kExclamation, 0);
}

// ---- Datei ----

void SenderLogic::DateiOpening() {
  menus_.saveasavi_enabled = Query([&] { return controls_.capture->Capture(); });
  MenusChanged();
}

void SenderLogic::MenuSequence() {
  if (menus_.saveasavi1_checked) {
    if (const auto stopped = Recording({}); !stopped) ShowError(stopped.error().message);
    return;
  }
  const std::string name =
      dialogs_.FileNameBox("AVI-Dateiname", "Mitschneiden als Avi - Sequenz", {}, true);
  if (name.empty()) return;
  if (const auto recording = Recording(name); !recording) ShowError(recording.error().message);
}

base::Result<void> SenderLogic::Recording(const std::string& name) {
  try {
    if (name.empty()) {
      if (!menus_.saveasavi1_checked) return {};
      controls_.capture->CaptureSequenceStop();
    } else {
      if (menus_.saveasavi1_checked) controls_.capture->CaptureSequenceStop();
      controls_.capture->CaptureSequenceStart(name);
    }
  } catch (const std::exception& e) {
    return base::Fail(e.what());
  }
  menus_.saveasavi1_checked = !name.empty();
  MenusChanged();
  return {};
}

void SenderLogic::MenuSingleFrame() {
  const std::string name =
      dialogs_.FileNameBox("AVI-Dateiname", "Mitschneiden als Avi - einzelnes Bild", {}, true);
  if (name.empty()) return;
  if (const auto saved = SingleFrame(name); !saved) ShowError(saved.error().message);
}

base::Result<void> SenderLogic::SingleFrame(const std::string& name) {
  try {
    controls_.capture->CaptureSingleFrame(name);
  } catch (const std::exception& e) {
    return base::Fail(e.what());
  }
  return {};
}

// ---- Bearbeiten ----

void SenderLogic::EditOpening() {
  menus_.copy_enabled = CopyAllowed();
  MenusChanged();
}

void SenderLogic::EditClosed() {
  menus_.copy_enabled = true;
  MenusChanged();
}

bool SenderLogic::CopyAllowed() {
  return Query([&] { return controls_.capture->Capture(); });
}

// ---- Quelle ----

void SenderLogic::MenuDevice(int16_t index) {
  Guarded([&] { SelectDevice(index); });
}

void SenderLogic::SelectDevice(int16_t index) {
  const auto it = menus_.devices.find(index);
  if (it == menus_.devices.end()) return;
  stream_watch_.Stop();
  if (it->second.checked) {
    it->second.checked = false;
    MenusChanged();
    controls_.capture->SetCapture(false);
    return;
  }
  const auto current = menus_.devices.find(controls_.capture->DeviceNr());
  if (current != menus_.devices.end()) current->second.checked = false;
  it->second.checked = true;
  MenusChanged();
  controls_.capture->SetDeviceNr(index);
  // The window makes room for the picture also when starting failed.
  try {
    controls_.capture->SetCapture(true);
  } catch (...) {
    if (on_capture_started) on_capture_started();
    throw;
  }
  if (on_capture_started) on_capture_started();
}

void SenderLogic::MenuAvi(bool loop) {
  const std::string name = dialogs_.FileNameBox(
      "AVI-Dateiname", loop ? "AVI abspielen (endlos)" : "AVI abspielen", FirstAviFile(), false);
  if (name.empty()) return;
  Guarded([&] {
    if (const auto playing = PlayFilm(name, loop); !playing) ShowError(playing.error().message);
  });
}

void SenderLogic::MenuUrl() {
  const std::string url = dialogs_.InputBox("URL (rtsp://, rtmp://, srt://, http://)",
                                            "Netzwerkstrom (URL)", last_url_);
  if (url.empty()) return;
  Guarded([&] {
    if (const auto playing = PlayStream(url); !playing) ShowError(playing.error().message);
  });
}

base::Result<void> SenderLogic::PlayStream(const std::string& url) {
  if (url.find("://") == std::string::npos || url.starts_with("://"))
    return base::Fail("Keine URL: \"" + url + "\" (etwa rtsp://kamera/stream)");
  UncheckDevice();
  // The capture control plays a URL as a film that comes over the network.
  controls_.capture->PlayAvi(url);
  last_url_ = url;
  stream_watch_.Start(url);
  return {};
}

void SenderLogic::UncheckDevice() {
  const auto current = menus_.devices.find(controls_.capture->DeviceNr());
  if (current != menus_.devices.end() && current->second.checked) {
    current->second.checked = false;
    MenusChanged();
  }
}

base::Result<void> SenderLogic::PlayFilm(const std::string& name, bool loop) {
  const base::Result<void> readable = CheckFilmFile(name);
  stream_watch_.Stop();
  UncheckDevice();
  // Called also for a file it cannot open: the control ends capture and playback as for any.
  if (loop) {
    controls_.capture->PlayAviLoop(name);
  } else {
    controls_.capture->PlayAvi(name);
  }
  if (!readable)
    return base::Fail("Die Datei \"" + name +
                      "\" kann nicht abgespielt werden: " + readable.error().message);
  return {};
}

void SenderLogic::StopAvi() {
  stream_watch_.Stop();
  Guarded([&] { controls_.capture->StopAvi(); });
}

// ---- Komprimierung ----

void SenderLogic::MenuSelectCodec() {
  Guarded([&] {
    const EncoderSettings before = change_.Current();
    controls_.encoder->SelectCodec();
    if (const auto checked = change_.Check(before); !checked) ShowError(checked.error().message);
  });
}

void SenderLogic::MenuCodecPreset(const CodecPreset& preset) {
  Guarded([&] {
    if (const auto applied = change_.Apply({preset.codec, preset.quality, preset.key_frame});
        !applied)
      ShowError(applied.error().message);
  });
}

void SenderLogic::MenuNoCodec() {
  Guarded([&] { controls_.encoder->NoCodec(); });
}

// ---- Optionen ----

void SenderLogic::OptionenOpening() {
  auto& capture = controls_.capture;
  menus_.dlg_format_enabled = Query([&] { return capture->DlgFormatQuery(); });
  menus_.dlg_source_enabled = Query([&] { return capture->DlgSourceQuery(); });
  menus_.dlg_display_enabled = Query([&] { return capture->DlgDisplayQuery(); });
  menus_.dlg_compression_enabled = Query([&] { return capture->Capture(); });
  MenusChanged();
}

void SenderLogic::MenuPreview() {
  menus_.preview_checked = !menus_.preview_checked;
  MenusChanged();
  Guarded([&] { controls_.capture->SetPreviewRate(menus_.preview_checked ? kPreviewRate : 0); });
}

void SenderLogic::MenuDlgFormat() {
  Guarded([&] { controls_.capture->DlgFormat(); });
}
void SenderLogic::MenuDlgSource() {
  Guarded([&] { controls_.capture->DlgSource(); });
}
void SenderLogic::MenuDlgDisplay() {
  Guarded([&] { controls_.capture->DlgDisplay(); });
}
void SenderLogic::MenuDlgCompression() {
  Guarded([&] { controls_.capture->DlgCompression(); });
}

void SenderLogic::MenuQuittung() {
  menus_.quittung_checked = !menus_.quittung_checked;
  pipeline_->SetQuittung(menus_.quittung_checked);
  MenusChanged();
}

void SenderLogic::MenuQualitaet() {
  menus_.qualitaet_checked = !menus_.qualitaet_checked;
  pipeline_->SetQualitaet(menus_.qualitaet_checked);
  MenusChanged();
}

// ---- connections and commands ----

void SenderLogic::FlipConnectionZero() {
  Guarded([&] {
    auto rate = form_.ConstantRate1(0);
    rate->SetSending(!rate->Sending());
  });
}

std::string SenderLogic::OnCommand(const std::string& peer_name, const std::string& txt,
                                   const std::string& peer_address) {
  try {
    return commands_.Handle(peer_name, txt, peer_address);
  } catch (const std::exception& e) {
    return e.what();  // the asking program shows why
  }
}

void SenderLogic::Guarded(const std::function<void()>& action) {
  try {
    action();
  } catch (const std::exception& e) {
    ShowError(e.what());
  }
}

void SenderLogic::ShowError(const std::string& text) {
  dialogs_.MessageBox(text, kMainCaption, apps::MsgButtons::kOk, apps::MsgIcon::kCritical, 0);
}

}  // namespace sender
