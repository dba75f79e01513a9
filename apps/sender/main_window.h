#pragma once
// The sender's main window Main ("Video-Sender"): the capture control with the two status
// lines, the menus, and the invisible controls (Encoder, Decoder, FrameControl1, Command1 and
// the array ConstantRate1). It is the connection list's form and the pipeline's display; the
// behaviour lives in Verbindungen, SenderCommands and SenderPipeline.
//
// Thread: the user-interface thread.

#include <map>
#include <memory>
#include <string>

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include "anzeige.h"
#include "control_factory.h"
#include "host/control_site.h"
#include "host/event_sink.h"
#include "qt_connection_menu.h"
#include "sender_commands.h"
#include "sender_options.h"
#include "sender_pipeline.h"
#include "user_dialogs.h"
#include "verbindungen.h"
#include "video/command.h"
#include "video/constant_rate.h"

class QAction;
class QMenu;

class MainWindow : public QMainWindow, public QtConnectionMenu, public SenderDisplay {
 public:
  // Creates every control through `factory` (throws host::HostError when one is missing).
  MainWindow(ControlFactory factory, UserDialogs& dialogs);
  ~MainWindow() override;

  // The rest of loading: opens command port `listen_port`. False, with the reason in
  // *error, when the port cannot be bound.
  bool Load(int16_t listen_port, std::string* error);
  // Does what the menus do for the command-line options. False, with the reason, on failure.
  bool ApplyOptions(const SenderOptions& options, std::string* error);
  // --stats: prints every change of a status line as one line on stdout.
  void SetStatsOutput(bool on) { stats_ = on; }

  // Menu actions, also for tests.
  void ChooseDevice(int16_t index);
  void PlayAvi(bool loop);
  void OpenView(SenderView view);
  Anzeige* View(SenderView view) const;

  Verbindungen& verb() { return verb_; }
  SenderCommands& commands() { return *commands_; }
  com::Ptr<video::_DVideoCapture> VideoCapture1() const { return capture_; }
  com::Ptr<video::_DCodec> Encoder() const { return encoder_; }
  com::Ptr<video::_DCodec> Decoder() const { return decoder_; }
  com::Ptr<video::_DCommand> Command1() const { return command_; }

  // VerbindungenForm (the menu array is QtConnectionMenu's)
  com::Ptr<video::_DConstantRate> ConstantRate1(int16_t index) override;
  void CreateConstantRate1(int16_t index) override;
  void DestroyConstantRate1(int16_t index) override;
  UserDialogs& Dialogs() override { return dialogs_; }

  // SenderDisplay
  void SetStatusZeile1(const std::string& text) override;
  void SetStatusZeile2(const std::string& text) override;
  std::string StatusZeile2() override;
  com::Ptr<video::_DVideoShow> ViewShow(SenderView view) override;
  void SetViewCaption(SenderView view, const std::string& caption) override;

 protected:
  void closeEvent(QCloseEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  // One element of ConstantRate1 with its Disconnect handler.
  struct RateElement;
  struct CommandSink : host::EventSink<video::_DCommandEvents> {
    MainWindow* w = nullptr;
    void OnCommand(const std::string& peer_name, const std::string& txt) override;
  };
  // A camera that stopped by itself (unplugged): say so and list the devices that are left.
  struct CaptureEndedSink : host::EventSink<video::_DVideoCaptureEvents> {
    MainWindow* w = nullptr;
    void CaptureEnded(const std::string& reason) override;
  };

  void BuildMenus();
  QAction* AddAction(QMenu* menu, const char* name, const QString& caption);
  QAction* DeviceAction(int16_t index);
  // The device choice; throws what the capture control raises.
  void SelectDevice(int16_t index);
  void FillDevices();
  void SetCodecPreset(const char* codec, int16_t quality, int16_t key_frame);
  void Record(bool sequence);
  void ShowError(const std::exception& e);
  void LayoutStatusLines();
  void EmitStats();
  void FlipConnectionZero();
  std::unique_ptr<RateElement> MakeRate(int16_t index);

  ControlFactory factory_;
  UserDialogs& dialogs_;
  bool stats_ = false;
  std::string printed1_, printed2_;

  com::Ptr<video::_DVideoCapture> capture_;
  com::Ptr<video::_DCodec> encoder_, decoder_;
  com::Ptr<video::_DFrameControl> frame_control_;
  com::Ptr<video::_DCommand> command_;
  std::map<int16_t, std::unique_ptr<RateElement>> rates_;
  host::ControlSite* capture_site_ = nullptr;
  QLabel* status1_ = nullptr;
  QLabel* status2_ = nullptr;
  QWidget* form_ = nullptr;

  Verbindungen verb_;
  std::unique_ptr<SenderCommands> commands_;
  std::unique_ptr<SenderPipeline> pipeline_;
  CommandSink command_sink_;
  host::EventConnection command_conn_;
  CaptureEndedSink capture_ended_sink_;
  host::EventConnection capture_ended_conn_;

  QPointer<Anzeige> kamerabild_, ansicht_encoder_, ansicht_decoder_;

  QMenu* menu_datei_ = nullptr;
  QMenu* menu_saveasavi_ = nullptr;
  QMenu* menu_edit_ = nullptr;
  QMenu* menu_quelle_ = nullptr;
  QMenu* menu_optionen_ = nullptr;
  QAction* menu_saveasavi1_ = nullptr;
  QAction* menu_copy_ = nullptr;
  QAction* menu_q1_ = nullptr;
  QAction* menu_preview_ = nullptr;
  QAction* menu_dlg_format_ = nullptr;
  QAction* menu_dlg_source_ = nullptr;
  QAction* menu_dlg_display_ = nullptr;
  QAction* menu_dlg_compression_ = nullptr;
  QAction* menu_quittung_ = nullptr;
  QAction* menu_qualitaet_ = nullptr;
  std::map<int16_t, QAction*> menu_device_;
};
