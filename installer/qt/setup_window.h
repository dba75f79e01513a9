#pragma once
// The wizard window `Setup1` in Qt: the logo, the seven pages and the three buttons below
// them. It shows the session's FormModel and forwards every click to SetupWizard; it holds no
// state of its own. Widgets carry the names of the window's controls (object names), arrays
// as "Komponente(0)", "PgmFree(1)".
//
// Used on the GUI thread only.

#include <QDialog>
#include <vector>

#include "qt/grow_layout.h"
#include "session/run_end.h"

class QCheckBox;
class QLabel;
class QListWidget;
class QPlainTextEdit;
class QPushButton;
class QScrollArea;
class QTimer;
class QGroupBox;

namespace kestrin {

class SetupWizard;
struct FormModel;

class SetupWindow : public QDialog {
 public:
  explicit SetupWindow(SetupWizard& wizard, QWidget* parent = nullptr);

  // Mirrors the form model into the widgets.
  void Refresh();

  bool ended() const { return ended_; }
  int exit_code() const { return exit_code_; }
  // Ends the window with the exit code (also quits a running event loop).
  void EndWith(int exit_code);

  // Escape is "Abbruch".
  void reject() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  struct DiskWidgets {
    QWidget* block = nullptr;
    QLabel* pgm_soll = nullptr;
    QLabel* win_soll = nullptr;
    QLabel* pgm_free = nullptr;
    QLabel* win_free = nullptr;
  };

  // The pages in their stacking order, the buttons, and the clicks.
  void MakeDrivePage();
  void MakeLizenzPage();
  void MakeOptionenPage();
  void MakeChangedFilesPage();
  void MakeCopyPage();
  void MakeFertigPage();
  void MakeUninstallPage();
  void MakeButtons();
  void ConnectClicks();
  QWidget* MakePage(const char* name);
  QLabel* Heading(QWidget* page, const QString& text, int top);
  QLabel* Text(QWidget* page, const QString& text, int left, int top, int width, int height);
  DiskWidgets MakeDiskBlock(QWidget* page, int index);
  // A click that may end the run: the window closes with the run's exit code.
  void Run(const std::function<RunEnd()>& action);
  // A click that only changes what the window shows.
  void Change(const std::function<void()>& action);
  // Places every widget for the texts it shows now; the window grows when they need it.
  void Relayout();
  // Refresh, page by page.
  void RefreshDrivePage(const FormModel& f);
  void RefreshOptionenPage(const FormModel& f);
  void RefreshCopyPage(const FormModel& f);
  void RefreshFertigPage(const FormModel& f);
  void RefreshUninstallPage(const FormModel& f);
  void SyncCheckBoxes();
  void SyncChangedFiles();

  // The designed size, in twips; the least the window ever is.
  static constexpr int kDesignWidth = 6120;
  static constexpr int kDesignHeight = 5250;

  SetupWizard& wizard_;
  GrowLayout layout_;
  QLabel* logo_ = nullptr;
  bool ended_ = false;
  int exit_code_ = 0;
  bool refreshing_ = false;

  std::vector<QWidget*> pages_;
  QPushButton* c_cancel_;
  QPushButton* c_back_;
  QPushButton* c_next_;
  QLabel* label_welcome_;
  QGroupBox* rahmen1_;
  QLabel* text_lw_;
  QPushButton* befehl1_;
  DiskWidgets disk_[2];
  QPlainTextEdit* text_lizenz_;
  QLabel* bezeichnung11_;
  QScrollArea* komponente_area_;
  QWidget* komponente_host_;
  std::vector<QCheckBox*> komponente_;
  QCheckBox* cd_setup_;
  QLabel* cd_tooltip_;
  QTimer* timer1_;
  QListWidget* changed_files_;
  QLabel* label_copy_;
  QLabel* run_a_[3];
  QLabel* run_b_[3];
  QLabel* label_status1_;
  QLabel* label_status2_;
  QWidget* picture_status_;
  QCheckBox* check_readme_;
  QLabel* label11_;
  QPushButton* c_update_;
  QPushButton* c_uninstall_;
  QPushButton* c_uninstall_all_;
  QLabel* img_update_;
  QLabel* img_uninstall_;
  QLabel* img_uninstall_all_;
};

}  // namespace kestrin
