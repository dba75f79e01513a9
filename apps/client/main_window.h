#pragma once
// The receiving window Main: the picture (Picture1 with VideoShow1), the status line, the
// menus "Start", "Stop" and "Codec", the one-second Timer1, and the invisible controls
// Command1, Decoder, FrameControl1 and ConstantRate1, all created by ProgID. Behaviour is in
// MainLogic; the window shows it and keeps the layout. Beyond the design: the menu "Ansicht"
// (the picture scaled to the window, keeping its aspect; full screen on F11) and Ctrl+Q.
//
// Thread: the GUI thread.

#include <memory>

#include <QMainWindow>
#include <QSize>

#include "client/main_logic.h"
#include "common/twips.h"

class QAction;
class QLabel;
class QFrame;

namespace apps {
class UserDialogs;
}

namespace host {
class ControlSite;
}
namespace kit {
class WindowTimer;
}

namespace client {

class ClientEventSinks;

using apps::Twips;

class MainWindow : public QMainWindow {
 public:
  // The window's controls, created by ProgID. Throws host::HostError when a class is not
  // registered.
  static ClientControls CreateControls();

  MainWindow(ClientControls controls, apps::UserDialogs& dialogs,
             int16_t first_port = kFirstReceivePort);
  ~MainWindow() override;

  // The inner area of the design (4095 x 4095 twips), the window's size at start.
  static QSize DesignInnerSize() { return {Twips(4095), Twips(4095)}; }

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
  // The status line's height: the design's 255 twips, or what its font needs.
  int StatusHeight() const;
  // The status line's text; the window is never narrower than the text.
  void ShowStatus(const QString& text);

  // Menu "Ansicht": the picture fills the window at its own aspect ratio (on), or keeps the
  // picture's size and the window follows it (off, the default).
  void SetPictureFitsWindow(bool on);
  bool picture_fits_window() const { return fits_window_; }
  // F11: full screen and back; full screen shows the picture scaled.
  void ToggleFullScreen();
  // Decoder.Resize: the size of the pictures that come now.
  void OnPictureSize(int width, int height);

 protected:
  // A new font: the status line and the least size follow it.
  void changeEvent(QEvent* event) override;

 private:
  // Timer1 stopped, the statistics reset, Timer1 started again.
  void RestartStatistics();
  void BuildMenus();
  void UpdateMinimumSize();
  bool scaling() const;
  // The view's AutoSize and Stretch and the layout for scaling() on or off.
  void ApplyScaling();

  ClientControls controls_;
  std::unique_ptr<MainLogic> logic_;
  std::unique_ptr<ClientEventSinks> sinks_;
  std::unique_ptr<kit::WindowTimer> timer1_;
  QFrame* picture1_ = nullptr;
  host::ControlSite* video_show_site_ = nullptr;
  QLabel* statuszeile_ = nullptr;
  QAction* menu_anpassen_ = nullptr;
  bool fits_window_ = false;
  QSize picture_size_;  // of the pictures coming in; empty before the first
};

}  // namespace client
