#pragma once
// The behaviour of the sender's window Main, apart from its widgets: the chosen source, the
// recording, the options, the codec presets, what the menus enable and check, the command
// handler and the frame pipeline. The window shows the menus as `menus()` says, forwards its
// menu choices and the controls' events here, and follows `on_menus_changed`; a test drives
// this class directly.
//
// Thread: the user-interface thread; the controls, the list and every handler belong to it.

#include <cstdint>
#include <functional>
#include <iterator>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include "base/result.h"
#include "com/com_ptr.h"
#include "common/user_dialogs.h"
#include "common/verbindungen.h"
#include "host/event_sink.h"
#include "sender/encoder_change.h"
#include "sender/sender_commands.h"
#include "sender/sender_display.h"
#include "sender/sender_options.h"
#include "sender/sender_pipeline.h"
#include "sender/stream_watch.h"
#include "video/codec.h"
#include "video/command.h"
#include "video/frame_control.h"
#include "video/video_capture.h"

namespace sender {

inline constexpr const char* kMainCaption = "Video-Sender";
inline constexpr int16_t kCommandPort = 2000;
inline constexpr int16_t kDeviceCount = 10;  // menu_device(0) ... menu_device(9)
inline constexpr const char* kNoCamera = "(keine Kamera verfügbar)";
inline constexpr int32_t kPreviewRate = 40;  // menu_preview checked

struct SenderControls {
  com::Ptr<video::_DVideoCapture> capture;        // VideoCapture1
  com::Ptr<video::_DCodec> encoder;               // Encoder
  com::Ptr<video::_DCodec> decoder;               // Decoder
  com::Ptr<video::_DFrameControl> frame_control;  // FrameControl1
  com::Ptr<video::_DCommand> command;             // Command1
  com::Ptr<video::_DCodec> probe;  // a spare Codec control that tries codec changes first
};

// One encoder preset of the menu Komprimierung.
struct CodecPreset {
  const char* menu;     // the entry's name
  const char* caption;  // its caption
  const char* codec;
  int16_t quality;
  int16_t key_frame;
};
inline constexpr CodecPreset kCodecPresets[] = {
    {"menu_codec_indeo", "\"Intel Indeo 3.2\"-Codec", "iv32", 6500, 9},
    {"menu_codec_video1", "\"Microsoft Video 1\"-Codec", "msvc", 8000, 9},
};

// How a preset entry shows: disabled, with the reason as its tooltip, when its codec cannot
// encode here.
struct PresetEntry {
  bool enabled = true;
  std::string tooltip;
};

// One entry menu_device(i) of the menu Quelle.
struct DeviceEntry {
  std::string caption;
  bool enabled = false;
  bool checked = false;
  bool visible = true;
};

// What the menus show, as plain data. An entry's enabled state that depends on the capture
// control is brought up to date when its menu opens.
struct SenderMenus {
  std::map<int16_t, DeviceEntry> devices{{0, DeviceEntry{kNoCamera}}};  // menu_device(i)
  bool saveasavi_enabled = true;                  // menu_saveasavi, while capturing
  bool saveasavi1_checked = false;                // menu_saveasavi1: a sequence is being recorded
  bool copy_enabled = true;                       // menu_copy, while capturing
  bool preview_checked = false;                   // menu_preview
  bool dlg_format_enabled = true;                 // menu_dlg_format, DlgFormatQuery
  bool dlg_source_enabled = true;                 // menu_dlg_source, DlgSourceQuery
  bool dlg_display_enabled = true;                // menu_dlg_display, DlgDisplayQuery
  bool dlg_compression_enabled = true;            // menu_dlg_compression, while capturing
  bool quittung_checked = true;                   // menu_quittung
  bool qualitaet_checked = true;                  // menu_qualitaet
  PresetEntry presets[std::size(kCodecPresets)];  // as kCodecPresets
};

// Whether a film file can be read; if not, why ("nicht vorhanden", "leer", ...). The capture
// control says nothing about a file it cannot open.
base::Result<void> CheckFilmFile(const std::string& path);

class SenderLogic {
 public:
  // `form` is the window with ConstantRate1(i) and menu_connection(i); `display` its status
  // lines and views; `clock` gives seconds since midnight.
  SenderLogic(SenderControls controls, apps::VerbindungenForm& form, SenderDisplay& display,
              apps::UserDialogs& dialogs, std::function<double()> clock);
  SenderLogic(const SenderLogic&) = delete;
  SenderLogic& operator=(const SenderLogic&) = delete;
  ~SenderLogic();

  // Load of Main: the preview check, the device entries, command port `listen_port`; or the
  // text that says why the port cannot be had.
  base::Result<void> Load(int16_t listen_port = kCommandPort);
  // Close of Main: capture off, no more commands.
  void Unload();
  // The command line, as the menus would do it; or the reason it cannot be carried out.
  base::Result<void> ApplyOptions(const SenderOptions& options);

  // Menu Datei.
  void DateiOpening();
  void MenuSequence();     // menu_saveasavi1
  void MenuSingleFrame();  // menu_saveasavi2
  // The recording without its input box (scripts): a sequence into `name`, or with an empty
  // name its end; one picture into `name`. Or the reason it failed.
  base::Result<void> Recording(const std::string& name);
  base::Result<void> SingleFrame(const std::string& name);
  // Menu Bearbeiten: the copy works only while capturing, also by its shortcut.
  void EditOpening();
  // Closed, the menu leaves its shortcut to CopyAllowed, so a capture started later can be
  // copied without opening the menu first.
  void EditClosed();
  bool CopyAllowed();
  // Menu Quelle.
  void MenuDevice(int16_t index);
  void MenuAvi(bool loop);  // menu_avi, menu_avi_loop
  void MenuUrl();           // menu_url: "Netzwerkstrom (URL)..."
  // Plays the network stream at `url` (the command line, scripts); or the reason it cannot.
  // A stream that drops is reopened by the capture control and reported in StatusZeile1
  // (StreamWatch).
  base::Result<void> PlayStream(const std::string& url);
  void StopAvi();  // Esc
  // Menu Komprimierung.
  void MenuSelectCodec();
  void MenuCodecPreset(const CodecPreset& preset);
  void MenuNoCodec();
  // Menu Optionen.
  void OptionenOpening();
  void MenuPreview();
  void MenuDlgFormat();
  void MenuDlgSource();
  void MenuDlgDisplay();
  void MenuDlgCompression();
  void MenuQuittung();
  void MenuQualitaet();
  // Menu Verbindungen: menu_connection(index).
  void MenuConnection(int16_t index) { verb_.Click(index); }
  // Double click on StatusZeile2: pauses or resumes connection 0.
  void FlipConnectionZero();

  // VideoCapture1.CaptureEnded: the device stopped by itself (a camera unplugged). Says so
  // and lists the devices that are left.
  void OnCaptureEnded(const std::string& reason);

  // Command1.OnCommand: the answer. A stream for the peer goes to `peer_address`.
  std::string OnCommand(const std::string& peer_name, const std::string& txt,
                        const std::string& peer_address = "");
  // ConstantRate1(index).Disconnect.
  void OnDisconnect(int16_t index) { verb_.StopIndex(index); }

  const SenderMenus& menus() const { return menus_; }
  apps::Verbindungen& verb() { return verb_; }
  SenderCommands& commands() { return commands_; }
  SenderPipeline& pipeline() { return *pipeline_; }
  StreamWatch& stream_watch() { return stream_watch_; }
  EncoderChange& encoder_change() { return change_; }
  const SenderControls& controls() const { return controls_; }

  // The window follows these.
  std::function<void()> on_menus_changed;
  // A device was chosen and capture switched on (or tried to): the window makes room.
  std::function<void()> on_capture_started;

 private:
  // The entries menu_device(i) from the names the capture control gives now. Entries of
  // devices that have gone stay, unchecked and disabled: the first as the note that there is
  // none, the others hidden.
  void FillDevices();
  // The device choice; throws what the capture control raises.
  void SelectDevice(int16_t index);
  // Plays a film as the menu does; or the text that says why the file cannot be played.
  base::Result<void> PlayFilm(const std::string& name, bool loop);
  // The device entry checked now loses its check: a film or a stream takes its place.
  void UncheckDevice();
  // Runs a menu action; a failure is shown in a message box.
  void Guarded(const std::function<void()>& action);
  void ShowError(const std::string& text);
  void MenusChanged() {
    if (on_menus_changed) on_menus_changed();
  }

  struct CommandSink;
  struct CaptureSink;

  SenderControls controls_;
  apps::VerbindungenForm& form_;
  apps::UserDialogs& dialogs_;
  apps::Verbindungen verb_;
  EncoderChange change_;
  SenderCommands commands_;
  std::unique_ptr<SenderPipeline> pipeline_;
  SenderMenus menus_;
  StreamWatch stream_watch_;
  std::string last_url_;  // the input box's default
  std::unique_ptr<CommandSink> command_sink_;
  host::EventConnection command_conn_;
  std::unique_ptr<CaptureSink> capture_sink_;
  host::EventConnection capture_conn_;
};

}  // namespace sender
