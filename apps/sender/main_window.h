#pragma once
// The sender's main window Main ("Video-Sender") as a form: the capture control with the two
// status lines, the menus, the view windows and the invisible controls (Encoder, Decoder,
// FrameControl1, Command1 and the array ConstantRate1). It shows what SenderLogic says and
// forwards menu choices and the controls' events to it; it is the connection list's form and
// the pipeline's display.
//
// Thread: the user-interface thread.

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include <QLabel>
#include <QMainWindow>
#include <QPointer>

#include "common/qt_connection_menu.h"
#include "common/user_dialogs.h"
#include "host/control_site.h"
#include "host/event_sink.h"
#include "sender/anzeige.h"
#include "sender/control_factory.h"
#include "sender/sender_display.h"
#include "sender/sender_logic.h"
#include "video/constant_rate.h"

namespace apps {
class WrappingMenuBar;
}
class QAction;
class QKeySequence;
class QMenu;

namespace sender {

class MainWindow : public QMainWindow, public apps::QtConnectionMenu, public SenderDisplay {
 public:
  // Creates every control through `factory` (throws host::HostError when one is missing).
  MainWindow(ControlFactory factory, apps::UserDialogs& dialogs);
  ~MainWindow() override;

  SenderLogic& logic() { return *logic_; }
  // --stats: prints every change of a status line as one line on stdout.
  void SetStatsOutput(bool on) { stats_ = on; }

  // The view window of `view`, or null while it is closed. Opening shows it without blocking.
  void OpenView(SenderView view);
  Anzeige* View(SenderView view) const;

  // VerbindungenForm (the menu array is QtConnectionMenu's)
  com::Ptr<video::_DConstantRate> ConstantRate1(int16_t index) override;
  void CreateConstantRate1(int16_t index) override;
  void DestroyConstantRate1(int16_t index) override;
  apps::UserDialogs& Dialogs() override { return dialogs_; }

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

  // The controls' places on the form: the capture picture, its hint and the status lines.
  void PlaceControls(const com::Ptr<video::_DVideoCapture>& capture);
  void BuildMenus();
  void BuildSourceMenus();  // Datei, Bearbeiten, Quelle
  void BuildCodecMenus();   // Komprimierung, Ansicht
  void BuildOptionenMenu();
  QMenu* AddMenu(QMenu* parent, const char* name, const char* caption);
  static QAction* AddSeparator(QMenu* menu, const char* name);
  // An entry that runs `action` when chosen.
  QAction* AddEntry(QMenu* menu, const char* name, const char* caption, const QKeySequence& key,
                    std::function<void()> action);
  // Shows what the logic's menu data say.
  void ShowMenus();
  // Makes room under the picture for the status lines.
  void GrowToPicture();
  void CopyPicture();
  void LayoutStatusLines();
  // Gives the status lines the size their texts need and the window its minimum.
  void FitStatusLines();
  int StatusRowHeight() const;
  void EmitStats();
  std::unique_ptr<RateElement> MakeRate(int16_t index);

  ControlFactory factory_;
  apps::UserDialogs& dialogs_;
  bool stats_ = false;
  std::string printed1_, printed2_;

  std::map<int16_t, std::unique_ptr<RateElement>> rates_;
  host::ControlSite* capture_site_ = nullptr;
  QLabel* status1_ = nullptr;
  QLabel* status2_ = nullptr;
  bool shrink_pending_ = false;  // a check whether StatusZeile2 may get smaller is queued
  // The height StatusZeile2 needs for its text, width and font, as last computed.
  int Status2Need();
  QString fit_text_;
  QFont fit_font_;
  int fit_width_ = -1, fit_need_ = 0;
  // The height of a one-row StatusZeile2 at row_width_ in row_font_.
  QFont row_font_;
  int row_width_ = -1, one_row_need_ = 0;
  // Checks in a row that found StatusZeile2 taller than its text needs.
  int taller_seen_ = 0;
  static constexpr int kShrinkAfterFrames = 25;
  QLabel* hint_ = nullptr;  // how to begin, while nothing is captured
  QWidget* form_ = nullptr;
  QPointer<Anzeige> kamerabild_, ansicht_encoder_, ansicht_decoder_;

  apps::WrappingMenuBar* menu_bar_ = nullptr;
  QMenu* menu_quelle_ = nullptr;
  QMenu* menu_saveasavi_ = nullptr;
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
  std::vector<QAction*> menu_presets_;  // as kCodecPresets

  // Last: made from the controls above, and gone before them.
  std::unique_ptr<SenderLogic> logic_;
};

}  // namespace sender
