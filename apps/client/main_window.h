#pragma once
// The receiving window Main: the picture (Picture1 with VideoShow1), the status line, the
// menus "Start", "Stop" and "Codec", the one-second Timer1, and the invisible controls
// Command1, Decoder, FrameControl1 and ConstantRate1, all created by ProgID. Behaviour is in
// MainLogic; the window shows it and keeps the layout.
//
// Thread: the GUI thread.

#include <memory>

#include <QMainWindow>

#include "client/main_logic.h"

class QLabel;
class QFrame;
class apps::UserDialogs;

namespace host {
class ControlSite;
}
namespace kit {
class WindowTimer;
}

namespace client {

class ClientEventSinks;

// Twips of the window design to pixels (15 twips a pixel at 96 dots per inch).
constexpr int Twips(int twips) {
  return twips / 15;
}

class MainWindow : public QMainWindow {
 public:
  // The window's controls, created by ProgID. Throws host::HostError when a class is not
  // registered.
  static ClientControls CreateControls();

  MainWindow(ClientControls controls, apps::UserDialogs& dialogs,
             int16_t first_port = kFirstReceivePort);
  ~MainWindow() override;

  MainLogic& logic() { return *logic_; }
  QLabel* statuszeile() const { return statuszeile_; }
  QFrame* picture1() const { return picture1_; }
  host::ControlSite* video_show_site() const { return video_show_site_; }

  // The menus, as choosing them runs them. "Start" and "Codec" show modal dialogs.
  void MenuStart();
  void MenuStop();
  void MenuCodec();
  // What OK in the connect dialog does, without showing it (--connect); the statistics
  // restart as after the dialog. True when the stream was granted.
  bool Connect(const ConnectFields& fields);

  // VideoShow1.Resize: the window takes the picture's size.
  void FitToPicture();
  // The layout of the status line and the picture inside the window.
  void LayOut();

 private:
  // Timer1 stopped, the statistics reset, Timer1 started again.
  void RestartStatistics();

  ClientControls controls_;
  std::unique_ptr<MainLogic> logic_;
  std::unique_ptr<ClientEventSinks> sinks_;
  std::unique_ptr<kit::WindowTimer> timer1_;
  QFrame* picture1_ = nullptr;
  host::ControlSite* video_show_site_ = nullptr;
  QLabel* statuszeile_ = nullptr;
};

}  // namespace client
