#pragma once
// The behaviour of the relay window Main, apart from its widgets. Towards its receivers the
// proxy serves like a sender (START, STOP and NOTIFY on its own connection list, command port
// 2200); towards its source it receives like a client (port 2201), asking for the stream only
// while receivers exist. Frames pass through without being decompressed: FrameControl1
// rebuilds each one and frames it again for the list. Every other command goes to the source.
//
// Thread: the GUI thread; the controls, the list and every handler belong to it.

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "base/clock.h"
#include "base/result.h"
#include "com/com_ptr.h"
#include "common/command_server.h"
#include "common/command_worker.h"
#include "common/user_dialogs.h"
#include "common/verbindungen.h"
#include "video/codec.h"
#include "video/command.h"
#include "video/constant_rate.h"
#include "video/frame_control.h"

namespace proxy {

struct ProxyControls {
  com::Ptr<video::_DConstantRate> receiver;       // ConstantRateReceiver: the upstream stream
  com::Ptr<video::_DFrameControl> frame_control;  // FrameControl1: rebuilds and re-frames
  com::Ptr<video::_DCommand> command;             // Command1: listens on 2200, asks upstream
  // Makes a Command control on the thread that calls it, for the worker that talks to the
  // source; without it the commands to the source go out through `command` on the GUI thread.
  std::function<com::Ptr<video::_DCommand>()> make_command;
  // Makes a Codec control, for the browser view's pictures of codecs other than MJPG.
  std::function<com::Ptr<video::_DCodec>()> make_codec;
};

// The window's fields when "&Start" is pressed.
struct RelayFields {
  std::string rechner = "localhost:2000";  // T_Rechner
  std::string datenrate = "300000";        // T_Datenrate
  bool tcp = false;                        // OptionTCP selected
};

inline constexpr const char* kProxyCaption = "Video-Proxy";
inline constexpr const char* kProxyUnconnected = "Proxy unconnected";
inline constexpr int16_t kCommandPort = 2200;
inline constexpr int16_t kReceivePort = 2201;
inline constexpr int kFramesPerNotify = 10;
// Upstream without bytes this long counts as silent; while it is and receivers wait, the
// source is asked again this often.
inline constexpr std::chrono::seconds kUpstreamSilence{3};
inline constexpr std::chrono::seconds kAskAgain{5};

// What the upstream stream is doing.
enum class UpstreamState { kOff, kOn, kSilent };

class ProxyLogic : private apps::CommandServer {
 public:
  // `form` is the window with ConstantRate1(i) and menu_connection(i).
  ProxyLogic(ProxyControls controls, apps::VerbindungenForm& form, apps::UserDialogs& dialogs,
             const base::Clock& clock = base::Clock::Steady());
  ~ProxyLogic() override;

  // Load: the command port and the receive port. A port that cannot be had makes the proxy
  // useless; then the text that says which.
  base::Result<void> Load(int16_t command_port = kCommandPort, int16_t receive_port = kReceivePort);
  // Unload: ends upstream reception (sending STOP) if it runs.
  void Unload();

  // "&Start" and "Stop". Start is refused (false, the user told why) for a port beyond
  // 16 bits in T_Rechner.
  bool StartRelay(const RelayFields& fields);
  void StopRelay();
  bool started() const { return started_; }

  // Command1.OnCommand: the answer. `peer_address` is where a stream for the peer goes.
  std::string OnCommand(const std::string& peer_name, const std::string& txt,
                        const std::string& peer_address = "");
  // Once a second: the upstream figure, and whether the source has gone silent (then, while
  // receivers wait, START again every kAskAgain).
  void Tick();
  // Tests run the upstream figures on a clock of their own, which outlives the logic.
  void SetClock(const base::Clock& clock) {
    clock_ = &clock;
    last_tick_ = clock_->Now();
  }
  // ConstantRateReceiver.Receive, FrameControl1.OnFrame and ReadyToSend.
  void OnReceive(std::intptr_t data, int32_t size);
  void OnFrame(std::intptr_t bmph, std::intptr_t data, int32_t size);
  void OnReadyToSend(std::intptr_t data, int32_t size);
  // ConstantRate1(index).Disconnect: a TCP receiver went away.
  void OnDisconnect(int16_t index);
  // menu_connection(index): asks "Verbindung trennen?" and ends the connection on yes.
  void MenuConnection(int16_t index);

  // Viewers outside the list (browsers) that also want the stream: with any, the source is
  // asked for it as for a receiver.
  void SetWebViewers(int count);
  int web_viewers() const { return web_viewers_; }
  // A media server that is published to wants the stream all the time, as a receiver does.
  void SetPublishing(bool on);

  // menu_quittung's check mark.
  bool quittung() const { return quittung_; }
  void ToggleQuittung() { quittung_ = !quittung_; }

  apps::Verbindungen& verb() { return verb_; }
  bool upstream_on() const { return controls_.receiver->Receiving(); }
  UpstreamState upstream() const;
  // Whole seconds since the last upstream byte (or since asking for the stream).
  int64_t upstream_silent_seconds() const;
  // Upstream kBit/s over the last Tick's second.
  int64_t upstream_kbits() const { return upstream_kbits_; }
  // Commands to the source that could not be sent in time and were dropped.
  uint64_t upstream_dropped() const { return worker_ ? worker_->dropped() : 0; }
  const std::string& upstream_host() const { return upstream_host_; }
  int16_t upstream_port() const { return upstream_port_; }
  int64_t frames_relayed() const { return frames_relayed_; }

  // Upstream reception failed for good (the receive port was taken meanwhile); the window
  // says so and ends the program.
  std::function<void(const std::string&)> on_fatal;
  // Something a status display shows changed (state, receivers, upstream).
  std::function<void()> on_changed;
  // Every relayed frame, after it went to the receivers (the browser view's pictures).
  std::function<void(std::intptr_t bmph, std::intptr_t data, int32_t size)> on_relayed;

 private:
  std::string OtherVerb(const apps::CommandRequest& request, const std::string& peer_name,
                        const std::string& txt) override;
  void FollowReceivers();  // Changed of the list
  bool Wanted() const { return verb_.Count() >= 1 || web_viewers_ > 0 || publishing_; }
  void EmpfaengerStart();
  void EmpfaengerStop();
  // One command to the source whose answer is ignored; acknowledgements may be dropped.
  void Upstream(const std::string& text, bool droppable = false);
  // One command to the source whose answer counts; "Unable to Connect" when unreachable.
  std::string AskUpstream(const std::string& text);
  void AskForStream();
  void Notify() {
    if (on_changed) on_changed();
  }

  ProxyControls controls_;
  const base::Clock* clock_;
  std::unique_ptr<apps::CommandWorker> worker_;
  apps::VerbindungenForm& form_;
  apps::UserDialogs& dialogs_;
  apps::Verbindungen verb_;
  RelayFields fields_;  // as they were when the relay started
  std::string upstream_host_ = "localhost";
  int16_t upstream_port_ = 2000;
  int16_t acknowledgement_counter_ = 0;
  bool started_ = false;
  bool quittung_ = true;
  int64_t frames_relayed_ = 0;
  base::Clock::TimePoint last_bytes_{};  // or when the stream was asked for
  base::Clock::TimePoint last_ask_{};
  base::Clock::TimePoint last_tick_{};
  int64_t bytes_since_tick_ = 0;
  int64_t upstream_kbits_ = 0;
  bool silent_ = false;
  int web_viewers_ = 0;
  bool publishing_ = false;
};

// The text that says a port cannot be had: "Der Befehlsport 2200 kann nicht geöffnet
// werden: <error>", or the same for the "Empfangsport".
inline constexpr const char* kCommandPortName = "Befehlsport";
inline constexpr const char* kReceivePortName = "Empfangsport";
std::string PortTakenText(const char* which, int16_t port, const std::string& error);

}  // namespace proxy
