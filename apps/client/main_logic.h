#pragma once
// The behaviour of the receiving window Main, apart from its widgets: the connect and codec
// dialogs' buttons, the menus, the receive path ConstantRate1 -> FrameControl1 -> Decoder ->
// VideoShow1, the acknowledgements and the data-rate display. The window shows what this
// class says and forwards the controls' events to it; a test drives it directly.
//
// Thread: the GUI thread; every control it holds belongs to that thread.

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "client/codec_report.h"
#include "client/receive_statistics.h"
#include "client/shown_frames.h"
#include "com/com_ptr.h"
#include "common/command_worker.h"
#include "common/user_dialogs.h"
#include "video/codec.h"
#include "video/command.h"
#include "video/constant_rate.h"
#include "video/frame_control.h"
#include "video/video_show.h"

namespace client {

struct ClientControls {
  com::Ptr<video::_DConstantRate> constant_rate;  // ConstantRate1: receives the byte stream
  com::Ptr<video::_DFrameControl> frame_control;  // FrameControl1: rebuilds the frames
  com::Ptr<video::_DCodec> decoder;               // Decoder: decompresses them
  com::Ptr<video::_DVideoShow> video_show;        // VideoShow1: draws them
  com::Ptr<video::_DCommand> command;             // Command1: sends commands, never listens
  // Makes a Command control on the thread that calls it, for the acknowledgements' worker;
  // without it they go out through `command` on the GUI thread.
  std::function<com::Ptr<video::_DCommand>()> make_command;
};

// The texts of the connect dialog DlgConnect.
struct ConnectFields {
  std::string rechner;    // T_Rechner, "host:port"
  std::string datenrate;  // T_Datenrate
  bool tcp = false;       // OptionTCP selected
};

inline constexpr const char* kMainCaption = "Video-Empfänger";
inline constexpr const char* kNoFreePort = "keinen freien Port gefunden!";
inline constexpr int16_t kFirstReceivePort = 3000;
inline constexpr int kReceivePortCount = 201;  // 3000 ... 3200
inline constexpr int kFramesPerNotify = 10;
// A granted stream silent this long (ReceiveStatistics::kQuietSeconds) is asked for again, and
// again every kAskAgainSeconds while it stays silent: the server may have dropped it (its
// acknowledgements could not get through), and a new START brings it back.
inline constexpr int kAskAgainSeconds = 5;
inline constexpr const char* kAskingAgain = ", frage erneut …";

class MainLogic {
 public:
  // `first_port` moves the receive-port search (3000 ... 3200) for tests that run in
  // parallel; the search always covers 201 ports.
  MainLogic(ClientControls controls, apps::UserDialogs& dialogs,
            int16_t first_port = kFirstReceivePort);

  // Menu "Start": the connect dialog's fields before it opens, and what happens when it has
  // closed, whatever the outcome (the window stops and restarts Timer1 around it).
  ConnectFields ConnectDialogFields() const;
  void ConnectDialogClosed();
  // OK in the connect dialog. True when the dialog may close (the server granted the stream).
  bool ConnectOk(const ConnectFields& fields);

  // Menu "Stop": asks the server to end the stream; the receiver stays open.
  void MenuStop();
  // Menu "Codec": the server's encoder settings for the codec dialog, or nothing when the
  // answer held none (it was shown instead).
  std::optional<CodecFields> MenuCodec();
  // OK in the codec dialog. True when the dialog may close.
  bool CodecOk(const CodecFields& fields);

  // Events of the controls.
  void OnReceive(std::intptr_t data, int32_t size);                      // ConstantRate1.Receive
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size);    // FrameControl1.OnFrame
  void OnFrameLost();                                                    // FrameControl1.FrameLost
  void OnDecoded(std::intptr_t bmph, std::intptr_t data, int32_t size);  // Decoder.OnFrame

  // Timer1, once a second: the status line; a granted stream that has gone silent is asked
  // for again, and the line ends with kAskingAgain.
  void Tick();

  const std::string& caption() const { return caption_; }
  const std::string& status() const { return status_; }
  const ShownFrames& shown() const { return shown_; }
  ShownFrames& shown() { return shown_; }
  const std::string& rechner() const { return rechner_; }
  int16_t port() const { return port_; }
  int32_t datenrate() const { return datenrate_; }
  const ClientControls& controls() const { return controls_; }
  // Acknowledgements dropped because the server did not take the earlier ones in time.
  uint64_t notify_dropped() const { return notify_worker_ ? notify_worker_->dropped() : 0; }

  // The window follows these.
  std::function<void()> on_caption_changed;
  std::function<void()> on_status_changed;
  // After a frame was drawn: the decoded frame and the bytes it arrived in (--latency-log).
  std::function<void(const video::BitmapInfoHeader* bmph, const void* data, uint32_t size,
                     uint32_t received_bytes)>
      on_frame_shown;

 private:
  // The free-port search; the bound port, or nothing (the user was told why).
  std::optional<int16_t> BindFreePort();
  // One command to the server; nothing when the server cannot be reached. With `report` the
  // user is told so, in a box with `title` and `icon`; acknowledgements and "Stop" stay quiet.
  std::optional<std::string> Send(const std::string& text, bool report,
                                  const std::string& title = kMainCaption,
                                  apps::MsgIcon icon = apps::MsgIcon::kNone);
  // A command whose answer nobody waits for (an acknowledgement, a START asked again): from
  // the worker, dropped while an earlier one still waits; else sent at once, quietly.
  void SendUnawaited(const std::string& text);

  ClientControls controls_;
  apps::UserDialogs& dialogs_;
  int16_t first_port_;

  std::string rechner_ = "localhost";
  int16_t port_ = 2000;
  int32_t datenrate_ = 400000;
  ReceiveStatistics statistics_;
  int16_t acknowledgement_counter_ = 0;
  std::string granted_start_;  // the START the server granted; empty once stopped
  ShownFrames shown_;
  // Sends the NOTIFYs, so a stalled command port never holds up the pictures.
  std::unique_ptr<apps::CommandWorker> notify_worker_;
  uint32_t received_bytes_ = 0;  // of the frame being decoded

  std::string caption_ = kMainCaption;
  std::string status_ = "0 kBit/s";
};

}  // namespace client
